// A node that places a group owned elsewhere: the shared body of a macro
// (MacroInstance) or the root of an included scene (RayFileInstance). It has
// no geometry of its own; tracing, shadow queries and the preview pass to the
// placed group, found by name when the scene links.
#pragma once

#include "model/shape_group.h"

class Group;

class Instance : public ShapeGroup {
public:
    double intersect(Intersection& rec) const override;
    // The placed group's shadow query.
    double occluderDistance(Intersection& rec, double near, double far) const override;
    void accept(NodeVisitor& visitor) const override { visitor.visit(*this); }
    // Finds what is placed (find), then links it (linkFound) while this
    // instance's placement is open. A link refused for the link step's
    // limits leaves nothing placed: the tree would take tracing past them.
    int makeLinks(SceneLinks& scene) final;
    // Reads the name of what is placed.
    std::istream& read(std::istream& in) override;
    // Writes the directive and the name.
    std::ostream& write(std::ostream& out) const override;

    // The placed group once linked, null before or after a failed link.
    const Group* group() const { return group_; }

protected:
    // directive is the keyword written back ("#macro_instance"); kind names
    // the node in the message of a failed read.
    Instance(const char* directive, const char* kind) : directive_(directive), kind_(kind) {}

    // The group to place, null (its message written, if any) when there is
    // none.
    virtual Group* find(SceneLinks& scene) = 0;
    // Links what find() found; -1 on failure.
    virtual int linkFound(SceneLinks& scene) = 0;

private:
    const char* directive_;
    const char* kind_;
    Group* group_ = nullptr;  // not owned
};
