// Building the four-wide box tree and preparing rays for it.
#include "math/wide_bvh.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <limits>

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

// A subtree built on its own: either whole, on one thread (fragment), or
// split here into two pieces built at the same time.
struct WideBvh::Piece {
    BinaryNode node{};
    std::unique_ptr<Piece> left;
    std::unique_ptr<Piece> right;
    Fragment fragment;
    std::size_t nodeCount = 0;
    std::size_t idCount = 0;
};

namespace {

// Ranges of at least this many items measure and bin on all threads; ranges
// of at most kPieceItems are built by one task.
constexpr int kParallelItems = 1 << 15;
constexpr int kPieceItems = 1 << 12;
// Four-wide nodes this close to the root collapse their children at the
// same time (in trees of more than kPieceItems primitives; smaller ones
// collapse on the calling thread).
constexpr int kParallelCollapseDepth = 5;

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
// for a wide range. Boxes and counts join exactly in any order, so the
// result does not depend on how the range was cut.
template <typename Part, typename Measure>
Part gather(int begin, int end, Measure&& measure) {
    Part whole;
    if (end - begin < kParallelItems) {
        measure(begin, end, whole);
        return whole;
    }
    return tbb::parallel_reduce(
        tbb::blocked_range<int>(begin, end, 4096), whole,
        [&](const tbb::blocked_range<int>& r, Part part) {
            measure(r.begin(), r.end(), part);
            return part;
        },
        [](Part a, const Part& b) {
            a.join(b);
            return a;
        });
}

}  // namespace

void WideBvh::build(int threads) {
    nodes_.clear();
    ids_.clear();
    binary_.clear();
    if (items_.empty() || items_.size() > kMaxPrimitives) {
        items_ = std::vector<Item>();
        return;
    }
    const int count = static_cast<int>(items_.size());
    Fragment tree;
    if (threads == 1 || count <= kPieceItems) {
        tree.nodes.reserve(items_.size() / 2 + 1);
        tree.ids.reserve(items_.size());
        buildBinary(items_, tree, 0, count, 0);
    } else {
        tbb::task_arena arena(threads <= 0 ? tbb::task_arena::automatic : threads);
        arena.execute([&] {
            std::unique_ptr<Piece> root = buildPiece(items_, 0, count, 0);
            items_ = std::vector<Item>();  // before the tree is gathered, which holds as much as the pieces
            tree.nodes.resize(root->nodeCount);
            tree.ids.resize(root->idCount);
            place(*root, 0, 0, tree);
        });
    }
    items_ = std::vector<Item>();
    binary_ = std::move(tree.nodes);
    ids_ = std::move(tree.ids);
    nodes_.reserve(binary_.size() / 3 + 2);
    if (binary_[0].count > 0) {
        // A single leaf: a root node with one child.
        Node root;
        for (int row = 0; row < 6; ++row)
            for (int lane = 0; lane < 4; ++lane) root.bounds[row][lane] = row < 3 ? HUGE_VALF : -HUGE_VALF;
        for (int lane = 0; lane < 4; ++lane) root.child[lane] = 0;
        for (int a = 0; a < 3; ++a) {
            root.bounds[a][0] = binary_[0].lo[a];
            root.bounds[a + 3][0] = binary_[0].hi[a];
        }
        root.child[0] = leafCode(binary_[0].first, binary_[0].count);
        nodes_.push_back(root);
    } else {
        // The four-wide tree in preorder, as a walk from the root collapses
        // it: first every subtree's size, then each node in its place.
        std::vector<Picks> picks(binary_.size());
        const bool parallel = threads != 1 && count > kPieceItems;
        auto collapseAll = [&] {
            nodes_.resize(countWide(0, parallel ? 0 : kParallelCollapseDepth, picks));
            collapse(0, 0, parallel ? 0 : kParallelCollapseDepth, picks);
        };
        if (!parallel) {
            collapseAll();
        } else {
            tbb::task_arena arena(threads <= 0 ? tbb::task_arena::automatic : threads);
            arena.execute(collapseAll);
        }
    }
    binary_ = std::vector<BinaryNode>();
    nodes_.shrink_to_fit();
}

int WideBvh::split(std::vector<Item>& items, int begin, int end, int depth, BinaryNode& node) {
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
        node.lo[a] = extent.box.lo[a];
        node.hi[a] = extent.box.hi[a];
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

int WideBvh::buildBinary(std::vector<Item>& items, Fragment& out, int begin, int end, int depth) {
    const int index = static_cast<int>(out.nodes.size());
    out.nodes.emplace_back();
    BinaryNode node{};
    const int mid = split(items, begin, end, depth, node);
    if (mid == begin) {
        // A leaf: its primitives in increasing number.
        node.first = static_cast<int>(out.ids.size());
        node.count = end - begin;
        for (int i = begin; i < end; ++i) out.ids.push_back(items[i].id);
        std::sort(out.ids.begin() + node.first, out.ids.end());
        out.nodes[index] = node;
        return index;
    }
    buildBinary(items, out, begin, mid, depth + 1);  // lands at index + 1
    node.first = buildBinary(items, out, mid, end, depth + 1);
    node.count = 0;
    out.nodes[index] = node;
    return index;
}

std::unique_ptr<WideBvh::Piece> WideBvh::buildPiece(std::vector<Item>& items, int begin, int end, int depth) {
    auto piece = std::make_unique<Piece>();
    const int mid = end - begin <= kPieceItems ? begin : split(items, begin, end, depth, piece->node);
    if (mid == begin) {
        buildBinary(items, piece->fragment, begin, end, depth);
        piece->nodeCount = piece->fragment.nodes.size();
        piece->idCount = piece->fragment.ids.size();
        return piece;
    }
    tbb::parallel_invoke([&] { piece->left = buildPiece(items, begin, mid, depth + 1); },
                         [&] { piece->right = buildPiece(items, mid, end, depth + 1); });
    piece->node.count = 0;
    piece->nodeCount = 1 + piece->left->nodeCount + piece->right->nodeCount;
    piece->idCount = piece->left->idCount + piece->right->idCount;
    return piece;
}

void WideBvh::place(Piece& piece, std::size_t nodeAt, std::size_t idAt, Fragment& out) {
    if (!piece.left) {
        // The fragment's indices count from its own start.
        Fragment& f = piece.fragment;
        for (std::size_t k = 0; k < f.nodes.size(); ++k) {
            BinaryNode n = f.nodes[k];
            n.first += static_cast<int>(n.count > 0 ? idAt : nodeAt);
            out.nodes[nodeAt + k] = n;
        }
        std::copy(f.ids.begin(), f.ids.end(), out.ids.begin() + static_cast<std::ptrdiff_t>(idAt));
        f = Fragment();
        return;
    }
    BinaryNode n = piece.node;
    n.first = static_cast<int>(nodeAt + 1 + piece.left->nodeCount);
    out.nodes[nodeAt] = n;
    tbb::parallel_invoke([&] { place(*piece.left, nodeAt + 1, idAt, out); },
                         [&] { place(*piece.right, nodeAt + 1 + piece.left->nodeCount, idAt + piece.left->idCount, out); });
}

void WideBvh::pick(int binary, Picks& picks) const {
    // Gather up to four descendants, opening the inner one of largest area first.
    picks.child = {binary + 1, binary_[binary].first, -1, -1};
    int count = 2;
    while (count < 4) {
        int open = -1;
        float openArea = -1.0f;
        for (int k = 0; k < count; ++k) {
            const BinaryNode& n = binary_[picks.child[k]];
            if (n.count > 0) continue;
            Box3 b;
            b.extend(n.lo, n.hi);
            const float a = b.cost();
            if (a > openArea) {
                openArea = a;
                open = k;
            }
        }
        if (open < 0) break;
        const int inner = picks.child[open];
        picks.child[open] = inner + 1;
        picks.child[count++] = binary_[inner].first;
    }
    picks.count = count;
}

namespace {


// Runs job(k) for k in [0, count), at the same time when parallel.
template <typename Job>
void forEachChild(int count, bool parallel, Job&& job) {
    if (!parallel) {
        for (int k = 0; k < count; ++k) job(k);
        return;
    }
    tbb::task_group group;
    for (int k = 0; k < count; ++k) group.run([&job, k] { job(k); });
    group.wait();
}

}  // namespace

std::size_t WideBvh::countWide(int binary, int depth, std::vector<Picks>& picks) const {
    Picks& p = picks[binary];
    pick(binary, p);
    std::size_t sizes[4] = {0, 0, 0, 0};
    forEachChild(p.count, depth < kParallelCollapseDepth, [&](int k) {
        if (binary_[p.child[k]].count == 0) sizes[k] = countWide(p.child[k], depth + 1, picks);
    });
    p.size = 1 + sizes[0] + sizes[1] + sizes[2] + sizes[3];
    return p.size;
}

void WideBvh::collapse(int binary, std::size_t at, int depth, const std::vector<Picks>& picks) {
    const Picks& p = picks[binary];
    Node& node = nodes_[at];
    for (int row = 0; row < 6; ++row)
        for (int lane = 0; lane < 4; ++lane) node.bounds[row][lane] = row < 3 ? HUGE_VALF : -HUGE_VALF;
    for (int lane = 0; lane < 4; ++lane) node.child[lane] = 0;
    // Children in preorder: each inner child's subtree right after the
    // previous one's.
    std::size_t childAt[4];
    std::size_t next = at + 1;
    for (int k = 0; k < p.count; ++k) {
        const BinaryNode& n = binary_[p.child[k]];
        for (int a = 0; a < 3; ++a) {
            node.bounds[a][k] = n.lo[a];
            node.bounds[a + 3][k] = n.hi[a];
        }
        if (n.count > 0) {
            node.child[k] = leafCode(n.first, n.count);
        } else {
            childAt[k] = next;
            node.child[k] = static_cast<std::int32_t>(next);
            next += picks[p.child[k]].size;
        }
    }
    forEachChild(p.count, depth < kParallelCollapseDepth, [&](int k) {
        if (binary_[p.child[k]].count == 0) collapse(p.child[k], childAt[k], depth + 1, picks);
    });
}
