// Building the four-wide box tree and preparing rays for it.
#include "math/wide_bvh.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <limits>

#include "util/parallel_loop.h"

namespace {

constexpr int kBins = 16;
// From this depth on the build halves the set at its median, which bounds
// the depth whatever the surface-area splits did above.
constexpr int kMedianDepth = 32;
// Leaves are coded in 27 bits of position and 4 of count.
constexpr std::size_t kMaxPrimitives = std::size_t(1) << 27;

float area(const float lo[3], const float hi[3]) {
    const float x = hi[0] - lo[0];
    const float y = hi[1] - lo[1];
    const float z = hi[2] - lo[2];
    return x * y + y * z + z * x;
}

struct Box3 {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void extend(const float l[3], const float h[3]) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], l[a]);
            hi[a] = std::max(hi[a], h[a]);
        }
    }
    void extendPoint(const float p[3]) { extend(p, p); }
    // Surface area with infinite extents kept finite for comparisons.
    float cost() const {
        float l[3], h[3];
        for (int a = 0; a < 3; ++a) {
            l[a] = std::max(lo[a], -1e18f);
            h[a] = std::min(hi[a], 1e18f);
        }
        return area(l, h);
    }
};

}  // namespace

void WideBvh::add(const Triple& lo, const Triple& hi, int id) {
    items_.emplace_back();
    set(items_.size() - 1, lo, hi, id);
}

void WideBvh::set(std::size_t i, const Triple& lo, const Triple& hi, int id) {
    Item& item = items_[i];
    for (int a = 0; a < 3; ++a) {
        item.lo[a] = roundDown(lo[a]);
        item.hi[a] = roundUp(hi[a]);
    }
    item.id = id;
}

bool WideBvh::prepare(const Triple& origin, const Triple& direction, RayData& ray) {
    constexpr double kMaxOrigin = 1e30;
    // Not a number fails both comparisons, an infinity the first.
    for (int a = 0; a < 3; ++a)
        if (!(std::fabs(origin[a]) <= kMaxOrigin) || !(std::fabs(direction[a]) <= DBL_MAX)) return false;
    if (direction[0] == 0.0 && direction[1] == 0.0 && direction[2] == 0.0) return false;
    for (int a = 0; a < 3; ++a) {
        const double d = direction[a];
        const bool negative = std::signbit(d);
        const double inverse = 1.0 / d;  // infinite for a zero component, signed as the zero
        const float inverseF = std::fabs(inverse) > FLT_MAX ? (negative ? -HUGE_VALF : HUGE_VALF)
                                                            : static_cast<float>(inverse);
        // roundUp and roundDown of a coordinate well inside the float range,
        // from one conversion.
        const double o = origin[a];
        const float nearest = static_cast<float>(o);
        float up = nearest;
        float down = nearest;
        if (static_cast<double>(nearest) < o)
            up = nextUp(nearest);
        else if (static_cast<double>(nearest) > o)
            down = -nextUp(-nearest);
        ray.inverse[a] = _mm_set1_ps(inverseF);
        ray.nearRow[a] = negative ? a + 3 : a;
        ray.farRow[a] = negative ? a : a + 3;
        ray.nearOrigin[a] = _mm_set1_ps(negative ? down : up);
        ray.farOrigin[a] = _mm_set1_ps(negative ? up : down);
    }
    return true;
}

namespace {

// Ranges of at least this many items measure and bin on all threads;
// subtrees of at most kPieceItems are built by one task.
constexpr int kParallelItems = 1 << 15;
constexpr int kPieceItems = 1 << 12;
constexpr int kGatherItems = 4096;

// Boxes reaching past the float range have no useful centre.
float centreOf(const float lo[3], const float hi[3], int a) {
    const float c = 0.5f * lo[a] + 0.5f * hi[a];
    return std::isfinite(c) ? c : 0.0f;
}

struct Extent {
    Box3 box;
    Box3 centres;
    void join(const Extent& other) {
        box.extend(other.box.lo, other.box.hi);
        centres.extend(other.centres.lo, other.centres.hi);
    }
};

struct Bins {
    std::array<int, kBins> count{};
    std::array<Box3, kBins> box{};
    void join(const Bins& other) {
        for (int b = 0; b < kBins; ++b) {
            count[b] += other.count[b];
            box[b].extend(other.box[b].lo, other.box[b].hi);
        }
    }
};

// What measure(from, to, part) gathers over [begin, end), on all threads
// for a wide range: each block of kGatherItems into a part of its own, joined
// on the calling thread. Boxes and counts join exactly in any order, so the
// result does not depend on the threads.
template <typename Part, typename Measure>
Part gather(int begin, int end, Measure&& measure) {
    Part whole;
    if (end - begin < kParallelItems) {
        measure(begin, end, whole);
        return whole;
    }
    std::vector<Part> parts((end - begin + kGatherItems - 1) / kGatherItems);
    const auto block = [&](std::size_t k) {
        const int from = begin + static_cast<int>(k) * kGatherItems;
        measure(from, std::min(end, from + kGatherItems), parts[k]);
    };
    parallel::forEach(std::size_t(0), parts.size(), std::size_t(1), block);
    for (const Part& part : parts) whole.join(part);
    return whole;
}

// Runs work(k) for each lane k < count, each as a task of its own.
template <typename Work>
void eachLane(int count, const Work& work) {
    parallel::forEach(0, count, 1, work);
}

}  // namespace

// A node near the root, and the subtrees of its inner children: each
// either built on one thread (nodes, with child indices counted from its
// start) or split again (parts).
struct WideBvh::Parts {
    struct Subtree {
        std::vector<Node> nodes;
        std::unique_ptr<Parts> parts;
    };
    Node node;
    std::array<Subtree, 4> below;
    std::size_t size = 1;  // nodes in the whole subtree
};

// Four-wide nodes are gathered straight from the binary splitting of the
// items, as collapsing the binary tree of those splits would make them, but
// without holding that tree: the build keeps only the items, the numbers of
// the leaves and the four-wide nodes made so far. A leaf's numbers sit at its
// items' place, so leaves need no gathering either.
void WideBvh::build(int threads) {
    nodes_.clear();
    ids_.clear();
    if (items_.empty() || items_.size() > kMaxPrimitives) {
        items_ = std::vector<Item>();
        return;
    }
    const int count = static_cast<int>(items_.size());
    ids_.resize(items_.size());
    const bool parallel = threads != 1 && count > kPieceItems;
    const auto buildAll = [&] {
        const Span root = examine(0, count, 0);
        if (root.leaf()) {
            // A single leaf: a root node with one child.
            nodes_.push_back(laneNode(&root, 1));
        } else if (!parallel) {
            nodes_.reserve(items_.size() / 6 + 2);
            grow(root, nodes_);
        } else {
            const std::unique_ptr<Parts> parts = growParts(root);
            items_ = std::vector<Item>();  // before the nodes are gathered, which holds as much again
            nodes_.resize(parts->size);
            place(*parts, 0, nodes_);
        }
    };
    if (count <= kPieceItems) {
        buildAll();  // small enough that nothing in it runs in parallel
    } else {
        // Every parallel loop stays on threads threads, the measuring of
        // wide ranges in a build on one thread included.
        tbb::task_arena arena(threads <= 0 ? tbb::task_arena::automatic : threads);
        arena.execute(buildAll);
    }
    items_ = std::vector<Item>();
    nodes_.shrink_to_fit();
}

int WideBvh::split(std::vector<Item>& items, int begin, int end, int depth, Span& span) {
    const Extent extent = gather<Extent>(begin, end, [&](int from, int to, Extent& part) {
        for (int i = from; i < to; ++i) {
            const Item& item = items[i];
            part.box.extend(item.lo, item.hi);
            const float c[3] = {centreOf(item.lo, item.hi, 0), centreOf(item.lo, item.hi, 1),
                                centreOf(item.lo, item.hi, 2)};
            part.centres.extendPoint(c);
        }
    });
    const Box3& centres = extent.centres;
    for (int a = 0; a < 3; ++a) {
        span.lo[a] = extent.box.lo[a];
        span.hi[a] = extent.box.hi[a];
    }

    const int count = end - begin;
    int mid = begin;
    if (count <= kLeafSize || depth >= kMaxDepth) return mid;
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (centres.hi[a] - centres.lo[a] > centres.hi[axis] - centres.lo[axis]) axis = a;
    const float low = centres.lo[axis];
    const float width = centres.hi[axis] - low;
    if (depth < kMedianDepth && width > 0 && std::isfinite(width)) {
        // Binned surface-area split along the widest axis of the centres.
        auto binOf = [&](const Item& item) {
            const int bin = static_cast<int>(kBins * ((centreOf(item.lo, item.hi, axis) - low) / width));
            return std::clamp(bin, 0, kBins - 1);
        };
        const Bins bins = gather<Bins>(begin, end, [&](int from, int to, Bins& part) {
            for (int i = from; i < to; ++i) {
                const int bin = binOf(items[i]);
                ++part.count[bin];
                part.box[bin].extend(items[i].lo, items[i].hi);
            }
        });
        std::array<float, kBins> rightCost{};
        Box3 right;
        int rightCount = 0;
        for (int b = kBins - 1; b > 0; --b) {
            right.extend(bins.box[b].lo, bins.box[b].hi);
            rightCount += bins.count[b];
            rightCost[b] = rightCount > 0 ? right.cost() * rightCount : 0;
        }
        Box3 left;
        int leftCount = 0;
        int bestSplit = -1;
        float bestCost = HUGE_VALF;
        for (int b = 1; b < kBins; ++b) {
            left.extend(bins.box[b - 1].lo, bins.box[b - 1].hi);
            leftCount += bins.count[b - 1];
            if (leftCount == 0 || leftCount == count) continue;
            const float cost = left.cost() * leftCount + rightCost[b];
            if (cost < bestCost) {
                bestCost = cost;
                bestSplit = b;
            }
        }
        if (bestSplit > 0) {
            mid = static_cast<int>(std::partition(items.begin() + begin, items.begin() + end,
                                                  [&](const Item& item) { return binOf(item) < bestSplit; }) -
                                   items.begin());
        }
    }
    if (mid == begin || mid == end) {
        // Deep levels, coincident centres or no usable split: halve the set
        // at the median centre.
        mid = begin + count / 2;
        std::nth_element(items.begin() + begin, items.begin() + mid, items.begin() + end,
                         [&](const Item& a, const Item& b) {
                             return centreOf(a.lo, a.hi, axis) < centreOf(b.lo, b.hi, axis);
                         });
    }
    return mid;
}

WideBvh::Span WideBvh::examine(int begin, int end, int depth) {
    Span span;
    span.begin = begin;
    span.end = end;
    span.depth = depth;
    span.mid = split(items_, begin, end, depth, span);
    return span;
}

int WideBvh::lanesOf(const Span& s, Span lanes[4]) {
    lanes[0] = examine(s.begin, s.mid, s.depth + 1);
    lanes[1] = examine(s.mid, s.end, s.depth + 1);
    int count = 2;
    while (count < 4) {
        int widest = -1;
        float widestArea = -1.0f;
        for (int k = 0; k < count; ++k) {
            if (lanes[k].leaf()) continue;
            Box3 b;
            b.extend(lanes[k].lo, lanes[k].hi);
            const float a = b.cost();
            if (a > widestArea) {
                widestArea = a;
                widest = k;
            }
        }
        if (widest < 0) break;
        const Span inner = lanes[widest];
        lanes[widest] = examine(inner.begin, inner.mid, inner.depth + 1);
        lanes[count++] = examine(inner.mid, inner.end, inner.depth + 1);
    }
    return count;
}

WideBvh::Node WideBvh::laneNode(const Span lanes[4], int count) {
    Node node;
    for (int row = 0; row < 6; ++row)
        for (int lane = 0; lane < 4; ++lane) node.bounds[row][lane] = row < 3 ? HUGE_VALF : -HUGE_VALF;
    for (int lane = 0; lane < 4; ++lane) node.child[lane] = 0;
    for (int k = 0; k < count; ++k) {
        const Span& s = lanes[k];
        for (int a = 0; a < 3; ++a) {
            node.bounds[a][k] = s.lo[a];
            node.bounds[a + 3][k] = s.hi[a];
        }
        if (!s.leaf()) continue;
        node.child[k] = leafCode(s.begin, s.end - s.begin);
        for (int i = s.begin; i < s.end; ++i) ids_[i] = items_[i].id;
        std::sort(ids_.begin() + s.begin, ids_.begin() + s.end);
    }
    return node;
}

void WideBvh::grow(const Span& s, std::vector<Node>& out) {
    Span lanes[4];
    const int count = lanesOf(s, lanes);
    const std::size_t at = out.size();
    out.push_back(laneNode(lanes, count));
    for (int k = 0; k < count; ++k) {
        if (lanes[k].leaf()) continue;
        out[at].child[k] = static_cast<std::int32_t>(out.size());
        grow(lanes[k], out);
    }
}

std::unique_ptr<WideBvh::Parts> WideBvh::growParts(const Span& s) {
    Span lanes[4];
    const int count = lanesOf(s, lanes);
    auto parts = std::make_unique<Parts>();
    parts->node = laneNode(lanes, count);
    const auto subtree = [&](int k) {
        Parts::Subtree& below = parts->below[k];
        const Span& lane = lanes[k];
        if (lane.end - lane.begin > kPieceItems) {
            below.parts = growParts(lane);
        } else {
            below.nodes.reserve(static_cast<std::size_t>(lane.end - lane.begin) / 6 + 2);
            grow(lane, below.nodes);
            below.nodes.shrink_to_fit();
        }
    };
    eachLane(count, [&](int k) {
        if (!lanes[k].leaf()) subtree(k);
    });
    for (const Parts::Subtree& below : parts->below) parts->size += below.parts ? below.parts->size : below.nodes.size();
    return parts;
}

void WideBvh::place(Parts& parts, std::size_t at, std::vector<Node>& out) {
    Node& node = out[at];
    node = parts.node;
    std::size_t next = at + 1;
    std::size_t starts[4];
    for (int k = 0; k < 4; ++k) {
        const Parts::Subtree& below = parts.below[k];
        starts[k] = next;
        const std::size_t size = below.parts ? below.parts->size : below.nodes.size();
        if (size > 0) node.child[k] = static_cast<std::int32_t>(next);
        next += size;
    }
    const auto subtree = [&](int k) {
        Parts::Subtree& below = parts.below[k];
        if (below.parts) {
            place(*below.parts, starts[k], out);
            return;
        }
        // Inner children are numbered from the subtree's start; 0, its own
        // root, is never a child, and marks an unused lane.
        const auto base = static_cast<std::int32_t>(starts[k]);
        std::size_t to = starts[k];
        for (Node n : below.nodes) {
            for (std::int32_t& child : n.child)
                if (child > 0) child += base;
            out[to++] = n;
        }
        below.nodes = std::vector<Node>();
    };
    eachLane(4, [&](int k) {
        if (parts.below[k].parts || !parts.below[k].nodes.empty()) subtree(k);
    });
}
