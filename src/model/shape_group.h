// Everything that can stand in the scene tree: the primitive shapes, groups
// and the macro and ray-file instances.
#pragma once

#include <string>
#include <iosfwd>

#include "model/intersection.h"
#include "model/node_visitor.h"
#include "lexer/limits.h"
#include "lexer/places.h"
#include "model/scene_links.h"

// What a caller may keep between shadow queries of one node to make the next
// one cheaper: the node's own mark for the part that blocked the last ray
// (for a group, the number of its child), tried first next time. Any value
// gives the same answers; -1 marks none.
struct BlockerHint {
    int child = -1;
};

class ShapeGroup {
public:
    ShapeGroup() = default;
    virtual ~ShapeGroup() = default;
    ShapeGroup(const ShapeGroup&) = delete;
    ShapeGroup& operator=(const ShapeGroup&) = delete;

    // rec.ray holds the ray in this node's frame with a unit direction.
    // Returns the ray parameter of the nearest hit (filling hitPoint, normal,
    // material and, where the node computes them, texCoord and entering), or
    // a negative value for a miss. Thresholds belong to the callers.
    virtual double intersect(Intersection& rec) const = 0;
    // For shadow rays: a distance v that gives the same answer as the
    // nearest hit's t (as intersect returns it) to "near < t < far" (to
    // "near < t" when far is infinite), found without building the hit's
    // record where the node can. When t lies strictly inside the window, v
    // may be any value inside it (a first blocker's distance, found without
    // looking further); otherwise v is t itself, except that a node may
    // answer a negative value (a miss) for a t at or beyond far. Primitive
    // shapes always answer t itself. rec.ray is as for intersect and is
    // left as it was; the rest of rec is scratch and is not meant to be read.
    virtual double occluderDistance(Intersection& rec, double near, double far) const;
    // The same answer, trying the part `hint` names first and leaving in it
    // the part that blocked this ray, if any. By default the hint is unused.
    virtual double occluderDistanceWith(Intersection& rec, double near, double far, BlockerHint& hint) const;
    // Calls the visitor's visit for this node's kind.
    virtual void accept(NodeVisitor& visitor) const = 0;
    // Resolves names against the scene; 0 on success, -1 on failure.
    virtual int makeLinks(SceneLinks& scene) = 0;
    virtual const char* name() const { return name_.c_str(); }
    // Reads the directive body; the stream is positioned just after the keyword.
    virtual std::istream& read(std::istream& in) = 0;
    // Writes the directive in the form read accepts.
    virtual std::ostream& write(std::ostream& out) const = 0;

    // Where the node's directive stands, for the link step's messages.
    SourcePlace place() const { return place_; }
    void setPlace(SourcePlace place) { place_ = place; }

protected:
    std::string name_;  // the -n name, empty when none; at most kNameSize - 1 characters, as read
    SourcePlace place_;
};

inline std::istream& operator>>(std::istream& in, ShapeGroup& node) { return node.read(in); }
inline std::ostream& operator<<(std::ostream& out, const ShapeGroup& node) { return node.write(out); }
