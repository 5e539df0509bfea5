// A bounding-volume hierarchy over the children of one group, so that a ray
// tests only the children whose boxes it meets, nearest boxes first.
//
// The result is exactly that of testing every child in file order: among
// hits at the same distance the earliest child wins, and the caller's record
// receives the winner's full scratch record, as the linear scan gives it.
// Children are visited out of order, and spheres are tested from a compact
// copy of their numbers, the winner's record being filled at the end; so the scratch record a child sees may hold another
// child's fields; this cannot change a result as long as every
// hit child that will be shaded with a texture writes its own texture
// coordinate (see orderSafe).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "model/intersection.h"
#include "math/wide_bvh.h"
#include "scene/bounds.h"

class Material;
class ShapeGroup;

// Switches the use of hierarchies on or off for every group (on by default);
// off, groups scan their children in file order. Meant for comparing the two.
void setGroupAcceleration(bool on);
bool groupAcceleration();

// Switches the shadow queries' early answers on or off for every group (on
// by default); off, a group answers a shadow ray with its nearest hit, as
// intersect finds it. Meant for comparing the two.
void setShadowShortcuts(bool on);
bool shadowShortcuts();

// Groups with fewer children than this build no hierarchy when they are
// linked, unless they are all spheres (see Bvh::wanted). Default 12: below
// about that many, walking a hierarchy costs more than testing every child.
// Lowering it lets tests put small groups through hierarchies too.
void setMinAcceleratedChildren(std::size_t count);
std::size_t minAcceleratedChildren();

class Bvh {
public:
    using Children = std::vector<std::unique_ptr<ShapeGroup>>;

    // Whether a group of these children (linked) gets a hierarchy: at least
    // minAcceleratedChildren() of them, or at least four spheres and nothing
    // else, which the hierarchy tests from its compact copy for less than
    // their own intersect costs.
    static bool wanted(const Children& children);

    // Builds the hierarchy over children (whose links are resolved) when
    // their order may change without changing a result and at least two of
    // them have finite bounds; null otherwise.
    static std::unique_ptr<Bvh> build(const Children& children);

    // Whether the children can be visited in any order: none of them is a
    // shape with a textured material that leaves the texture coordinate of
    // its hits unwritten (it would shade with whatever an earlier child left
    // in the scratch record). Groups and instances fill their caller's
    // record from a fresh record of their own, so only direct children count.
    static bool orderSafe(const Children& children);

    // Whether intersect can take this ray: a finite origin no farther than
    // 1e30 from the origin and a finite, non-zero direction. Other rays go
    // through the file-order scan.
    static bool canTrace(const Ray& ray);

    // The nearest hit among children for local.ray, as the file-order scan
    // finds it: local is the scratch record handed to the children, and rec
    // receives the winner's record. Returns the hit's ray parameter, or -1
    // when nothing is hit; false (and nothing done) when the ray cannot be
    // traced through the hierarchy.
    bool intersect(const Children& children, Intersection& local, Intersection& rec, double& t) const;

    // What a shadow ray needs to know of the nearest hit t among children
    // for scratch.ray, with margins already applied by the caller: Blocked
    // when some child is hit at a distance strictly between nearCut and
    // farLow (beyond nearCut when farLow is infinite) while none is hit at or
    // before nearCut (blocker then holds a distance inside that window);
    // Clear when no child is hit before farHigh (beyond nearCut);
    // Undecided otherwise, or when the ray cannot be traced through the
    // hierarchy. Children answer through their own occluderDistance;
    // scratch is handed to them, its ray unchanged.
    // blockerIndex receives the blocking child's number. A child `named`
    // (-1: none) is asked first: when it blocks and no child is hit at or
    // before nearCut, that decides without the walk.
    enum class Shadow { Blocked, Clear, Undecided };
    Shadow shadow(const Children& children, Intersection& scratch, double nearCut, double farLow,
                  double farHigh, double& blocker, int& blockerIndex, int named = -1) const;

    int nodeCount() const { return static_cast<int>(tree_.nodeCount()); }

    // A ray's numbers as the sphere tests take them (bvh.cpp).
    struct PlainRay;

private:
    // Whether some child may be hit at or before nearCut (a walk of the
    // boxes there, each child asked for its distance just beyond nearCut).
    bool nearHit(const Children& children, Intersection& scratch, const WideBvh::RayData& ray,
                 const PlainRay& plain, double nearCut) const;

    // What the walk reads of each child, by slot (the leaves' order): a
    // sphere's numbers, so that most tests touch no child object; a centre
    // that is not a number marks a child tested through its own intersect.
    struct Slot {
        double center[3];
        double radius;
        const Material* material;  // the sphere's record is plain (see Sphere): filled from here; else null
    };

    std::vector<Slot> slots_;
    // By child: -1 for a primitive shape (its shadow query answers its
    // distance itself), else the place in boxes_ of its padded bounds, by
    // which a shadow query tells whether a hit it answered as a miss could
    // lie near the far end.
    std::vector<int> boxOf_;
    std::vector<int> slotOf_;  // by child: its slot, -1 for one left out of the tree
    std::vector<Bounds> boxes_;
    WideBvh tree_;                // children numbered by their position: file order
    std::vector<int> unbounded_;  // children without finite bounds, in file order
};
