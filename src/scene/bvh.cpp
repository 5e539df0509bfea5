// Building and tracing the hierarchy over a group's children.
#include "scene/bvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/material.h"
#include "model/shape.h"
#include "model/shape_group.h"
#include "shapes/triangle.h"

namespace {

bool accelerationOn = true;
std::size_t minChildren = 12;

// Children per leaf, bins of the surface-area split, and the deepest level
// (the traversal stack holds one entry per level and one more).
constexpr int kLeafSize = 4;
constexpr int kBins = 16;
constexpr int kMaxDepth = 48;
constexpr int kStackSize = kMaxDepth + 4;

using Triple = std::array<double, 3>;

double surfaceArea(const Bounds& b) {
    const double x = b.hi[0] - b.lo[0];
    const double y = b.hi[1] - b.lo[1];
    const double z = b.hi[2] - b.lo[2];
    return 2.0 * (x * y + y * z + z * x);
}

// Whether node leaves a stale texture coordinate for shading: a linked shape
// with a textured material that writes texture coordinates only when asked
// to (every shape but the triangle, which writes one whenever its material
// has a texture). Nodes of unknown kind count as unsafe.
bool leavesTexCoordStale(const ShapeGroup& node) {
    const auto* shape = dynamic_cast<const Shape*>(&node);
    if (shape == nullptr) return false;  // groups and instances
    if (shape->material() == nullptr) return false;  // never hit
    if (!shape->material()->hasTexture()) return false;
    if (dynamic_cast<const Triangle*>(shape) != nullptr) return false;
    return !(shape->textured() || shape->bumpMapped());
}

// The ray as the slab test uses it.
struct SlabRay {
    Triple origin;
    Triple inverse;  // 1 / direction; unused where the direction is zero
    std::array<bool, 3> parallel;
};

// Entry distance of the ray into the box [lo, hi], or false when it misses
// the box or the box lies wholly behind the origin. A direction component of
// 0 confines the ray to its slab; a quotient that is not a number (a huge
// inverse times 0) leaves that axis unconstrained, which is conservative.
bool enterBox(const SlabRay& ray, const Triple& lo, const Triple& hi, double& entry) {
    double tNear = -std::numeric_limits<double>::infinity();
    double tFar = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (ray.parallel[a]) {
            if (ray.origin[a] < lo[a] || ray.origin[a] > hi[a]) return false;
            continue;
        }
        double t0 = (lo[a] - ray.origin[a]) * ray.inverse[a];
        double t1 = (hi[a] - ray.origin[a]) * ray.inverse[a];
        if (ray.inverse[a] < 0) std::swap(t0, t1);
        if (t0 > tNear) tNear = t0;
        if (t1 < tFar) tFar = t1;
    }
    if (tNear > tFar || tFar < 0) return false;
    entry = tNear;
    return true;
}

}  // namespace

void setGroupAcceleration(bool on) { accelerationOn = on; }
bool groupAcceleration() { return accelerationOn; }
void setMinAcceleratedChildren(std::size_t count) { minChildren = count; }
std::size_t minAcceleratedChildren() { return minChildren; }

bool Bvh::orderSafe(const Children& children) {
    for (const std::unique_ptr<ShapeGroup>& child : children)
        if (leavesTexCoordStale(*child)) return false;
    return true;
}

bool Bvh::canTrace(const Ray& ray) {
    bool moves = false;
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(ray.origin[a]) || !std::isfinite(ray.direction[a])) return false;
        if (ray.direction[a] != 0.0) moves = true;
    }
    return moves;
}

std::unique_ptr<Bvh> Bvh::build(const Children& children) {
    if (!orderSafe(children)) return nullptr;
    auto bvh = std::unique_ptr<Bvh>(new Bvh());
    std::vector<Item> items;
    items.reserve(children.size());
    for (int i = 0; i < static_cast<int>(children.size()); ++i) {
        const Bounds b = nodeBounds(*children[i]).padded();
        if (b.isEmpty()) continue;  // never hit: leaving it out changes nothing
        if (b.isUnbounded()) {
            bvh->unbounded_.push_back(i);
            continue;
        }
        Item item;
        item.bounds = b;
        item.index = i;
        for (int a = 0; a < 3; ++a) item.centroid[a] = 0.5 * (b.lo[a] + b.hi[a]);
        items.push_back(item);
    }
    if (items.size() < 2) return nullptr;
    bvh->nodes_.reserve(2 * items.size());
    bvh->items_.reserve(items.size());
    bvh->buildNode(items, 0, static_cast<int>(items.size()), 0);
    return bvh;
}

int Bvh::buildNode(std::vector<Item>& items, int begin, int end, int depth) {
    const int index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    Bounds box;
    Bounds centroids;
    for (int i = begin; i < end; ++i) {
        box.extend(items[i].bounds);
        centroids.extend(Bounds::box(items[i].centroid, items[i].centroid));
    }
    nodes_[index].lo = box.lo;
    nodes_[index].hi = box.hi;

    const int count = end - begin;
    int mid = begin;
    if (count > kLeafSize && depth < kMaxDepth) {
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (centroids.hi[a] - centroids.lo[a] > centroids.hi[axis] - centroids.lo[axis]) axis = a;
        const double low = centroids.lo[axis];
        const double extent = centroids.hi[axis] - low;
        if (extent > 0) {
            // Binned surface-area split along the widest axis of the centres.
            auto binOf = [&](const Item& item) {
                const int bin = static_cast<int>(kBins * ((item.centroid[axis] - low) / extent));
                return std::clamp(bin, 0, kBins - 1);
            };
            std::array<int, kBins> binCount{};
            std::array<Bounds, kBins> binBox{};
            for (int i = begin; i < end; ++i) {
                const int bin = binOf(items[i]);
                ++binCount[bin];
                binBox[bin].extend(items[i].bounds);
            }
            std::array<double, kBins> rightCost{};
            Bounds right;
            int rightCount = 0;
            for (int b = kBins - 1; b > 0; --b) {
                right.extend(binBox[b]);
                rightCount += binCount[b];
                rightCost[b] = rightCount > 0 ? surfaceArea(right) * rightCount : 0;
            }
            Bounds left;
            int leftCount = 0;
            int bestSplit = -1;
            double bestCost = std::numeric_limits<double>::infinity();
            for (int b = 1; b < kBins; ++b) {
                left.extend(binBox[b - 1]);
                leftCount += binCount[b - 1];
                if (leftCount == 0 || leftCount == count) continue;
                const double cost = surfaceArea(left) * leftCount + rightCost[b];
                if (cost < bestCost) {
                    bestCost = cost;
                    bestSplit = b;
                }
            }
            if (bestSplit > 0) {
                mid = static_cast<int>(
                    std::partition(items.begin() + begin, items.begin() + end,
                                   [&](const Item& item) { return binOf(item) < bestSplit; }) -
                    items.begin());
            }
        }
        // Coincident centres (or no usable split): halve the set.
        if (mid == begin || mid == end) mid = begin + count / 2;
    }

    if (mid == begin) {
        // A leaf: its children in file order.
        nodes_[index].first = static_cast<int>(items_.size());
        nodes_[index].count = count;
        for (int i = begin; i < end; ++i) items_.push_back(items[i].index);
        std::sort(items_.begin() + nodes_[index].first, items_.end());
        return index;
    }
    buildNode(items, begin, mid, depth + 1);  // lands at index + 1
    const int right = buildNode(items, mid, end, depth + 1);
    nodes_[index].first = right;
    nodes_[index].count = 0;
    return index;
}

double Bvh::intersect(const Children& children, Intersection& local, Intersection& rec) const {
    double best = -1.0;
    int bestIndex = -1;
    // The file-order rule, visit order aside: a hit replaces the best one
    // when it is nearer, or as near and earlier in the file.
    auto test = [&](int index) {
        const double t = children[index]->intersect(local);
        if (t >= 0.0 && (bestIndex < 0 || t < best || (t == best && index < bestIndex))) {
            best = t;
            bestIndex = index;
            rec = local;
        }
    };

    for (const int index : unbounded_) test(index);

    SlabRay ray;
    for (int a = 0; a < 3; ++a) {
        ray.origin[a] = local.ray.origin[a];
        const double d = local.ray.direction[a];
        ray.parallel[a] = d == 0.0;
        ray.inverse[a] = ray.parallel[a] ? 0.0 : 1.0 / d;
    }

    struct Entry {
        int node;
        double entry;
    };
    std::array<Entry, kStackSize> stack;
    int size = 0;
    double entry = 0;
    if (enterBox(ray, nodes_[0].lo, nodes_[0].hi, entry)) stack[size++] = {0, entry};

    while (size > 0) {
        const Entry top = stack[--size];
        // Only a box that begins strictly beyond the best hit can be passed
        // over: a child inside it can at best tie and win on file order.
        if (bestIndex >= 0 && top.entry > best) continue;
        const Node& node = nodes_[top.node];
        if (node.count > 0) {
            for (int k = node.first; k < node.first + node.count; ++k) test(items_[k]);
            continue;
        }
        const int leftIndex = top.node + 1;
        const int rightIndex = node.first;
        double leftEntry = 0;
        double rightEntry = 0;
        const bool leftHit = enterBox(ray, nodes_[leftIndex].lo, nodes_[leftIndex].hi, leftEntry);
        const bool rightHit = enterBox(ray, nodes_[rightIndex].lo, nodes_[rightIndex].hi, rightEntry);
        // The nearer box goes on top of the stack.
        if (leftHit && rightHit) {
            if (leftEntry <= rightEntry) {
                stack[size++] = {rightIndex, rightEntry};
                stack[size++] = {leftIndex, leftEntry};
            } else {
                stack[size++] = {leftIndex, leftEntry};
                stack[size++] = {rightIndex, rightEntry};
            }
        } else if (leftHit) {
            stack[size++] = {leftIndex, leftEntry};
        } else if (rightHit) {
            stack[size++] = {rightIndex, rightEntry};
        }
    }
    return bestIndex >= 0 ? best : -1.0;
}
