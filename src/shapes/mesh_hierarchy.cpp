// Building the hierarchy over a mesh's triangles. Large subtrees are built
// in parallel, each into its own node list, and joined in a fixed order, so
// the result is the same on any number of threads.
#include "shapes/mesh_hierarchy.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include <algorithm>

namespace {

constexpr int kBins = 16;
constexpr std::uint32_t kLeafSize = 4;     // at most this many primitives end a split at once
constexpr std::uint32_t kMaxLeafSize = 8;  // a split that costs more than a leaf this small is not made
constexpr std::uint32_t kParallelSize = 1u << 15;  // subtrees at least this large are built as tasks

using Box = std::array<float, 6>;  // lo x, y, z, hi x, y, z

// Starts inverted, low at plus infinity and high at minus infinity, so the first box added
// replaces both bounds and merging an empty accumulator changes nothing.
struct Accumulated {
    std::array<float, 3> lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity()};
    std::array<float, 3> hi{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    void add(const Box& b) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], b[a]);
            hi[a] = std::max(hi[a], b[3 + a]);
        }
    }
    void add(const Accumulated& b) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], b.lo[a]);
            hi[a] = std::max(hi[a], b.hi[a]);
        }
    }
    // Half the surface area, which is enough because costs are only compared with each other. An
    // empty box must give 0: its infinite extents would otherwise multiply to infinity, and
    // infinity times a count of 0 is NaN.
    double area() const {
        const double x = double(hi[0]) - lo[0];
        const double y = double(hi[1]) - lo[1];
        const double z = double(hi[2]) - lo[2];
        if (!(x >= 0 && y >= 0 && z >= 0)) return 0;
        return x * y + y * z + z * x;
    }
};

}  // namespace

// Reorders prims in place: split partitions a range, and each leaf records its stretch of that
// list, so the order must stay fixed afterwards. Nodes come out parent first, then the left
// subtree, then the right.
struct MeshHierarchyBuilder {
    using Node = MeshHierarchy::Node;

    std::vector<std::uint32_t>& prims;
    const std::vector<Box>& boxes;

    float centroid(std::uint32_t i, int axis) const { return 0.5f * (boxes[i][axis] + boxes[i][3 + axis]); }

    // Where to split [begin, end): the partition point, or begin for a leaf.
    std::uint32_t split(std::uint32_t begin, std::uint32_t end, const Accumulated& box, int depth) {
        const std::uint32_t count = end - begin;
        // The depth limit overrides the leaf sizes, so a leaf at kMaxDepth may hold more than
        // kMaxLeafSize primitives. MeshHierarchy::nearest sizes its fixed stack from the same
        // constant and relies on this.
        if (count <= kLeafSize || depth >= MeshHierarchy::kMaxDepth) return begin;

        Accumulated centres;
        for (std::uint32_t k = begin; k < end; ++k) {
            const std::uint32_t i = prims[k];
            Box c;
            for (int a = 0; a < 3; ++a) c[a] = c[3 + a] = centroid(i, a);
            centres.add(c);
        }
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (double(centres.hi[a]) - centres.lo[a] > double(centres.hi[axis]) - centres.lo[axis]) axis = a;
        const double low = centres.lo[axis];
        const double extent = double(centres.hi[axis]) - low;
        // More than kLeafSize primitives remain here, so both halves are non-empty: seven starting
        // at 10 split at 13 into 3 and 4.
        const std::uint32_t half = begin + count / 2;
        if (!(extent > 0)) {
            // Coincident centres: halve by position in the list.
            return half;
        }
        // Maps a centre to one of the equal slices of the extent. With low 0 and extent 8, a
        // centre at 3 gives bin 6, while one at 8 gives 16 and is clamped to 15.
        auto binOf = [&](std::uint32_t i) {
            const int bin = static_cast<int>(kBins * ((centroid(i, axis) - low) / extent));
            return std::clamp(bin, 0, kBins - 1);
        };
        std::array<std::uint32_t, kBins> binCount{};
        std::array<Accumulated, kBins> binBox{};
        for (std::uint32_t k = begin; k < end; ++k) {
            const std::uint32_t i = prims[k];
            const int b = binOf(i);
            ++binCount[b];
            binBox[b].add(boxes[i]);
        }
        // rightCost[b] holds the cost of putting bins b and up on the right. Filling it first lets
        // the next loop price every boundary in one pass from the left.
        std::array<double, kBins> rightCost{};
        Accumulated right;
        std::uint32_t rightCount = 0;
        for (int b = kBins - 1; b > 0; --b) {
            right.add(binBox[b]);
            rightCount += binCount[b];
            rightCost[b] = right.area() * rightCount;
        }
        Accumulated left;
        std::uint32_t leftCount = 0;
        int bestSplit = -1;
        double bestCost = std::numeric_limits<double>::infinity();
        for (int b = 1; b < kBins; ++b) {
            left.add(binBox[b - 1]);
            leftCount += binCount[b - 1];
            if (leftCount == 0 || leftCount == count) continue;
            // Area times count, summed over both sides. Under a parent of area 10 with six
            // primitives, two halves of area 9 cost 27 + 27 = 54, below the 60 of a single leaf,
            // so the split stands.
            const double cost = left.area() * leftCount + rightCost[b];
            if (cost < bestCost) {
                bestCost = cost;
                bestSplit = b;
            }
        }
        if (bestSplit < 0) return half;
        // A leaf is cheaper for a few primitives that no split separates well.
        if (count <= kMaxLeafSize && bestCost >= box.area() * count) return begin;
        // Uses the same bin function as the counting loop, so the sides match the counts and
        // neither is empty.
        const auto middle = std::partition(prims.begin() + begin, prims.begin() + end,
                                           [&](std::uint32_t i) { return binOf(i) < bestSplit; });
        return static_cast<std::uint32_t>(middle - prims.begin());
    }

    Accumulated boundsOf(std::uint32_t begin, std::uint32_t end) const {
        Accumulated box;
        for (std::uint32_t k = begin; k < end; ++k) box.add(boxes[prims[k]]);
        return box;
    }

    // Appends the subtree over [begin, end) to out; indices are relative to
    // the start of out.
    void buildInto(std::vector<Node>& out, std::uint32_t begin, std::uint32_t end, int depth) {
        // An index, not a reference, because the recursive calls append to out and may move its
        // storage.
        const std::uint32_t index = static_cast<std::uint32_t>(out.size());
        out.emplace_back();
        const Accumulated box = boundsOf(begin, end);
        out[index].lo = box.lo;
        out[index].hi = box.hi;
        const std::uint32_t middle = split(begin, end, box, depth);
        if (middle == begin || middle == end) {
            out[index].first = begin;
            out[index].count = end - begin;
            return;
        }
        buildInto(out, begin, middle, depth + 1);  // lands at index + 1
        // Read only after the left subtree is complete, since its size decides where the right
        // child lands.
        const std::uint32_t right = static_cast<std::uint32_t>(out.size());
        buildInto(out, middle, end, depth + 1);
        out[index].first = right;
        out[index].count = 0;
    }

    // The same, with large halves built at once on other threads.
    std::vector<Node> build(std::uint32_t begin, std::uint32_t end, int depth) {
        std::vector<Node> out;
        if (end - begin < kParallelSize) {
            out.reserve(end - begin);
            buildInto(out, begin, end, depth);
            return out;
        }
        Node root;
        const Accumulated box = boundsOf(begin, end);
        root.lo = box.lo;
        root.hi = box.hi;
        const std::uint32_t middle = split(begin, end, box, depth);
        if (middle == begin || middle == end) {
            root.first = begin;
            root.count = end - begin;
            out.push_back(root);
            return out;
        }
        std::vector<Node> left;
        std::vector<Node> right;
        // The tasks share prims but reorder disjoint ranges of it, and each fills its own list.
        // parallel_invoke returns when both are finished, so the join below sees complete lists.
        tbb::parallel_invoke([&] { left = build(begin, middle, depth + 1); },
                             [&] { right = build(middle, end, depth + 1); });
        out.reserve(1 + left.size() + right.size());
        root.first = static_cast<std::uint32_t>(1 + left.size());
        root.count = 0;
        out.push_back(root);
        // Only inner nodes are shifted: a leaf's first points into the primitive list, whose
        // positions are already absolute. With 5 left nodes the right subtree starts at 6, so a
        // link to 3 inside it becomes 9.
        for (Node n : left) {
            if (n.count == 0) n.first += 1;
            out.push_back(n);
        }
        const std::uint32_t offset = root.first;
        for (Node n : right) {
            if (n.count == 0) n.first += offset;
            out.push_back(n);
        }
        return out;
    }
};

void MeshHierarchy::build(std::size_t count, const BoundsOf& boundsOf) {
    nodes_.clear();
    primitives_.clear();
    if (count == 0) return;
    std::vector<Box> boxes(count);
    // May call boundsOf from several threads at once, so the callback must allow that. Each index
    // fills its own element of boxes.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        std::array<float, 3> lo;
        std::array<float, 3> hi;
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            boundsOf(i, lo, hi);
            boxes[i] = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
        }
    });
    primitives_.resize(count);
    // Indices are stored in 32 bits, so count must fit in them.
    for (std::size_t i = 0; i < count; ++i) primitives_[i] = static_cast<std::uint32_t>(i);
    MeshHierarchyBuilder builder{primitives_, boxes};
    nodes_ = builder.build(0, static_cast<std::uint32_t>(count), 0);
    nodes_.shrink_to_fit();
}
