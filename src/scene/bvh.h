// A bounding-volume hierarchy over the children of one group, so that a ray
// tests only the children whose boxes it meets, nearest boxes first.
//
// The result is exactly that of testing every child in file order: among
// hits at the same distance the earliest child wins, and the caller's record
// receives the winner's full scratch record, as the linear scan gives it.
// Children are visited out of order, so the scratch record a child sees may
// hold another child's fields; this cannot change a result as long as every
// hit child that will be shaded with a texture writes its own texture
// coordinate (see orderSafe).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "model/intersection.h"
#include "scene/bounds.h"

class ShapeGroup;

// Switches the use of hierarchies on or off for every group (on by default);
// off, groups scan their children in file order. Meant for comparing the two.
void setGroupAcceleration(bool on);
bool groupAcceleration();

// Groups with fewer children than this build no hierarchy when they are
// linked (default 12: below about that many, walking a hierarchy costs more
// than testing every child). Lowering it lets tests put small groups through
// hierarchies too.
void setMinAcceleratedChildren(std::size_t count);
std::size_t minAcceleratedChildren();

class Bvh {
public:
    using Children = std::vector<std::unique_ptr<ShapeGroup>>;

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

    // Whether intersect can take this ray: a finite origin and a finite,
    // non-zero direction. Other rays go through the file-order scan.
    static bool canTrace(const Ray& ray);

    // The nearest hit among children for local.ray, as the file-order scan
    // finds it: local is the scratch record handed to each child, and rec
    // receives a copy of it at each improvement. Returns the hit's ray
    // parameter, or -1 when nothing is hit.
    double intersect(const Children& children, Intersection& local, Intersection& rec) const;

    int nodeCount() const { return static_cast<int>(nodes_.size()); }

private:
    struct Node {
        std::array<double, 3> lo{};
        std::array<double, 3> hi{};
        int first = 0;  // leaf: first entry in items_; inner: index of the left child (right is next)
        int count = 0;  // leaf: number of children; 0 for an inner node
    };
    struct Item {
        Bounds bounds;
        std::array<double, 3> centroid{};
        int index = 0;
    };

    int buildNode(std::vector<Item>& items, int begin, int end, int depth);

    std::vector<Node> nodes_;
    std::vector<int> items_;      // child indices, leaf by leaf
    std::vector<int> unbounded_;  // children without finite bounds, in file order
};
