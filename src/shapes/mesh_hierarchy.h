// A bounding-volume hierarchy over the triangles of one mesh: binned
// surface-area splits, built on all threads, walked nearest box first.
//
// The walk gives exactly the result of testing every triangle in index
// order and keeping the nearest hit, with equal distances going to the
// lowest index: a box is passed over only when it begins clearly beyond the
// best hit so far.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "model/ray.h"

class MeshHierarchy {
public:
    using BoundsOf = std::function<void(std::size_t, std::array<float, 3>&, std::array<float, 3>&)>;

    // Builds over count primitives whose exact bounds boundsOf gives.
    void build(std::size_t count, const BoundsOf& boundsOf);
    bool empty() const { return nodes_.empty(); }
    // The box around every primitive; only valid when not empty.
    const std::array<float, 3>& lo() const { return nodes_[0].lo; }
    const std::array<float, 3>& hi() const { return nodes_[0].hi; }

    // The nearest hit: test(i, bestSoFar) returns the ray parameter of
    // primitive i (negative for a miss). Returns the winning index, or -1,
    // with its parameter in t.
    template <typename Test>
    std::int64_t nearest(const Ray& ray, Test&& test, double& t) const;

    std::size_t memoryBytes() const {
        return nodes_.capacity() * sizeof(Node) + primitives_.capacity() * sizeof(std::uint32_t);
    }
    std::size_t nodeCount() const { return nodes_.size(); }

private:
    struct Node {
        std::array<float, 3> lo{};
        std::array<float, 3> hi{};
        std::uint32_t first = 0;  // leaf: first entry of primitives_; inner: index of the right child (left is next)
        std::uint32_t count = 0;  // leaf: number of primitives; 0 for an inner node
    };
    static constexpr int kMaxDepth = 60;

    // The ray as the slab test uses it.
    struct SlabRay {
        std::array<double, 3> origin;
        std::array<double, 3> inverse;
        std::array<bool, 3> parallel;
    };
    // Entry distance into a node's box, or false when the ray misses it or it
    // lies behind the origin. The far distance is widened by a tiny relative
    // margin so that rounding never loses a box the ray only grazes (a ray
    // along a shared edge that lies in a box face).
    static bool enter(const SlabRay& ray, const Node& node, double& entry) {
        double tNear = 0;
        double tFar = std::numeric_limits<double>::infinity();
        for (int a = 0; a < 3; ++a) {
            if (ray.parallel[a]) {
                if (ray.origin[a] < node.lo[a] || ray.origin[a] > node.hi[a]) return false;
                continue;
            }
            double t0 = (node.lo[a] - ray.origin[a]) * ray.inverse[a];
            double t1 = (node.hi[a] - ray.origin[a]) * ray.inverse[a];
            if (t0 > t1) std::swap(t0, t1);
            t1 *= 1.0 + 1e-12;
            if (t0 > tNear) tNear = t0;
            if (t1 < tFar) tFar = t1;
        }
        if (!(tNear <= tFar)) return false;
        entry = tNear;
        return true;
    }

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> primitives_;  // primitive indices, leaf by leaf

    friend struct MeshHierarchyBuilder;
};

template <typename Test>
std::int64_t MeshHierarchy::nearest(const Ray& ray, Test&& test, double& t) const {
    std::int64_t bestIndex = -1;
    double best = std::numeric_limits<double>::infinity();
    if (nodes_.empty()) return -1;

    SlabRay slab;
    for (int a = 0; a < 3; ++a) {
        slab.origin[a] = ray.origin[a];
        const double d = ray.direction[a];
        slab.parallel[a] = d == 0.0;
        slab.inverse[a] = slab.parallel[a] ? 0.0 : 1.0 / d;
    }

    struct Entry {
        std::uint32_t node;
        double entry;
    };
    std::array<Entry, kMaxDepth + 4> stack;
    int size = 0;
    double entry = 0;
    if (enter(slab, nodes_[0], entry)) stack[size++] = {0, entry};
    while (size > 0) {
        const Entry top = stack[--size];
        // A triangle's computed distance may come out a little below the
        // entry distance of its box, so a box is passed over only when it
        // begins clearly beyond the best hit.
        if (top.entry > best * (1 + 1e-9)) continue;
        const Node& node = nodes_[top.node];
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                const std::uint32_t i = primitives_[k];
                const double ti = test(i);
                if (ti >= 0 && (ti < best || (ti == best && static_cast<std::int64_t>(i) < bestIndex))) {
                    best = ti;
                    bestIndex = i;
                }
            }
            continue;
        }
        const std::uint32_t left = top.node + 1;
        const std::uint32_t right = node.first;
        double leftEntry = 0;
        double rightEntry = 0;
        const bool leftHit = enter(slab, nodes_[left], leftEntry);
        const bool rightHit = enter(slab, nodes_[right], rightEntry);
        if (leftHit && rightHit) {
            // The nearer box goes on top.
            if (leftEntry <= rightEntry) {
                stack[size++] = {right, rightEntry};
                stack[size++] = {left, leftEntry};
            } else {
                stack[size++] = {left, leftEntry};
                stack[size++] = {right, rightEntry};
            }
        } else if (leftHit) {
            stack[size++] = {left, leftEntry};
        } else if (rightHit) {
            stack[size++] = {right, rightEntry};
        }
    }
    t = best;
    return bestIndex;
}
