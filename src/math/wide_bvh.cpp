// Building the four-wide box tree and preparing rays for it.
#include "math/wide_bvh.h"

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
    Item item;
    for (int a = 0; a < 3; ++a) {
        item.lo[a] = roundDown(lo[a]);
        item.hi[a] = roundUp(hi[a]);
    }
    item.id = id;
    items_.push_back(item);
}

namespace {

// The next float up from a finite f (the smallest positive one from a zero).
float nextUp(float f) {
    if (f == 0.0f) return FLT_TRUE_MIN;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits += f > 0.0f ? 1 : -1;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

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

void WideBvh::build() {
    nodes_.clear();
    ids_.clear();
    binary_.clear();
    if (items_.empty() || items_.size() > kMaxPrimitives) {
        items_ = std::vector<Item>();
        return;
    }
    binary_.reserve(items_.size() / 2 + 1);
    ids_.reserve(items_.size());
    buildBinary(0, static_cast<int>(items_.size()), 0);
    items_ = std::vector<Item>();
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
        collapse(0);
    }
    binary_ = std::vector<BinaryNode>();
    nodes_.shrink_to_fit();
}

int WideBvh::buildBinary(int begin, int end, int depth) {
    const int index = static_cast<int>(binary_.size());
    binary_.emplace_back();
    Box3 box;
    Box3 centres;
    // Boxes reaching past the float range have no useful centre.
    auto centre = [](const Item& item, int a) {
        const float c = 0.5f * item.lo[a] + 0.5f * item.hi[a];
        return std::isfinite(c) ? c : 0.0f;
    };
    for (int i = begin; i < end; ++i) {
        box.extend(items_[i].lo, items_[i].hi);
        const float c[3] = {centre(items_[i], 0), centre(items_[i], 1), centre(items_[i], 2)};
        centres.extendPoint(c);
    }
    for (int a = 0; a < 3; ++a) {
        binary_[index].lo[a] = box.lo[a];
        binary_[index].hi[a] = box.hi[a];
    }

    const int count = end - begin;
    int mid = begin;
    if (count > kLeafSize && depth < kMaxDepth) {
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (centres.hi[a] - centres.lo[a] > centres.hi[axis] - centres.lo[axis]) axis = a;
        const float low = centres.lo[axis];
        const float extent = centres.hi[axis] - low;
        if (depth < kMedianDepth && extent > 0 && std::isfinite(extent)) {
            // Binned surface-area split along the widest axis of the centres.
            auto binOf = [&](const Item& item) {
                const int bin = static_cast<int>(kBins * ((centre(item, axis) - low) / extent));
                return std::clamp(bin, 0, kBins - 1);
            };
            std::array<int, kBins> binCount{};
            std::array<Box3, kBins> binBox{};
            for (int i = begin; i < end; ++i) {
                const int bin = binOf(items_[i]);
                ++binCount[bin];
                binBox[bin].extend(items_[i].lo, items_[i].hi);
            }
            std::array<float, kBins> rightCost{};
            Box3 right;
            int rightCount = 0;
            for (int b = kBins - 1; b > 0; --b) {
                right.extend(binBox[b].lo, binBox[b].hi);
                rightCount += binCount[b];
                rightCost[b] = rightCount > 0 ? right.cost() * rightCount : 0;
            }
            Box3 left;
            int leftCount = 0;
            int bestSplit = -1;
            float bestCost = HUGE_VALF;
            for (int b = 1; b < kBins; ++b) {
                left.extend(binBox[b - 1].lo, binBox[b - 1].hi);
                leftCount += binCount[b - 1];
                if (leftCount == 0 || leftCount == count) continue;
                const float cost = left.cost() * leftCount + rightCost[b];
                if (cost < bestCost) {
                    bestCost = cost;
                    bestSplit = b;
                }
            }
            if (bestSplit > 0) {
                mid = static_cast<int>(std::partition(items_.begin() + begin, items_.begin() + end,
                                                      [&](const Item& item) { return binOf(item) < bestSplit; }) -
                                       items_.begin());
            }
        }
        if (mid == begin || mid == end) {
            // Deep levels, coincident centres or no usable split: halve the
            // set at the median centre.
            mid = begin + count / 2;
            std::nth_element(items_.begin() + begin, items_.begin() + mid, items_.begin() + end,
                             [&](const Item& a, const Item& b) { return centre(a, axis) < centre(b, axis); });
        }
    }

    if (mid == begin) {
        // A leaf: its primitives in increasing number.
        binary_[index].first = static_cast<int>(ids_.size());
        binary_[index].count = count;
        for (int i = begin; i < end; ++i) ids_.push_back(items_[i].id);
        std::sort(ids_.begin() + binary_[index].first, ids_.end());
        return index;
    }
    buildBinary(begin, mid, depth + 1);  // lands at index + 1
    const int right = buildBinary(mid, end, depth + 1);
    binary_[index].first = right;
    binary_[index].count = 0;
    return index;
}

int WideBvh::collapse(int binary) {
    // Gather up to four descendants, opening the inner one of largest area first.
    int picked[4] = {binary + 1, binary_[binary].first, -1, -1};
    int count = 2;
    while (count < 4) {
        int open = -1;
        float openArea = -1.0f;
        for (int k = 0; k < count; ++k) {
            const BinaryNode& n = binary_[picked[k]];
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
        const int inner = picked[open];
        picked[open] = inner + 1;
        picked[count++] = binary_[inner].first;
    }

    const int index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    {
        Node& node = nodes_[index];
        for (int row = 0; row < 6; ++row)
            for (int lane = 0; lane < 4; ++lane) node.bounds[row][lane] = row < 3 ? HUGE_VALF : -HUGE_VALF;
        for (int lane = 0; lane < 4; ++lane) node.child[lane] = 0;
    }
    for (int k = 0; k < count; ++k) {
        const BinaryNode n = binary_[picked[k]];
        std::int32_t code;
        if (n.count > 0)
            code = leafCode(n.first, n.count);
        else
            code = collapse(picked[k]);  // may move nodes_
        Node& node = nodes_[index];
        for (int a = 0; a < 3; ++a) {
            node.bounds[a][k] = n.lo[a];
            node.bounds[a + 3][k] = n.hi[a];
        }
        node.child[k] = code;
    }
    return index;
}
