// A compact bounding-volume hierarchy over primitive boxes, for finding the
// nearest primitive a ray hits without testing them all.
//
// The tree knows nothing of what it holds: primitives are numbered by the
// caller, and the caller's own exact test is handed to the walk as a
// callable (inlined; no virtual call per box). Boxes are kept in single
// precision, rounded outward, and the slab test allows for the rounding of
// the ray to single precision, so a box is never passed over when the
// double-precision primitive inside it is hit; only the primitive test
// decides a hit.
//
// Use:
//   WideBvh tree;
//   for each primitive i: tree.add(lo, hi, i);  // lo <= hi, finite, already
//                                                // padded for the test's rounding
//   tree.build();
//   WideBvh::RayData ray;
//   if (!WideBvh::prepare(origin, direction, ray)) { test everything; }
//   const WideBvh::Hit hit = tree.nearest(ray,
//       [&](int i, int slot) { return exactDistanceOf(i); },  // negative: a miss
//       [&](int i, double t) { keepRecordOf(i); });           // called at each new best
//   tree.any(ray, limit, [&](int i, int slot) { return stopsTheSearch(i); });
//
// The walk hands the test each primitive's slot too: its place in the
// leaves' order (0 to primitiveCount() - 1, idAt(slot) gives its number).
// A caller that copies what its test reads into an array by slot reads it
// from memory in the order the walk visits, rather than chasing a pointer
// per primitive; that is what makes large trees fast.
//
// The number is also the order of ties: of two primitives hit at the same
// distance, nearest() keeps the one with the smaller number, so numbering
// the primitives in their natural (file) order gives exactly the result of
// testing them one by one in that order and keeping the strictly nearer.
//
// Nodes hold four children each, tested at once with SSE; the ray's inverse
// direction, its signs and its rounded origins are computed once per ray.
// The walk keeps its stack in a fixed array: no allocation per ray.
#pragma once

#include <xmmintrin.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

class WideBvh {
public:
    using Triple = std::array<double, 3>;

    // The nearest primitive found: its number and slot, or -1 with t = -1.
    // (A constructor rather than member initialisers, so that Hit() can be
    // the default argument of nearest below: clang does not take member
    // initialisers of a nested class before the enclosing class is complete.)
    struct Hit {
        Hit() : id(-1), slot(-1), t(-1.0) {}
        int id;
        int slot;
        double t;
    };

    // A ray prepared for the box tests.
    struct RayData {
        __m128 nearOrigin[3];  // origin rounded so that entry distances come out no larger
        __m128 farOrigin[3];   // rounded so that exit distances come out no smaller
        __m128 inverse[3];     // 1 / direction in single precision (infinite where 0)
        int nearRow[3];        // which bound row (lo 0..2, hi 3..5) the ray enters through
        int farRow[3];
    };

    // Adds a primitive with box [lo, hi] and number id (0 or more). Rounded
    // outward to single precision; coordinates beyond its range become
    // infinite, which leaves the box always entered.
    void add(const Triple& lo, const Triple& hi, int id);
    // Makes room for count primitives in one allocation.
    void reserve(std::size_t count) { items_.reserve(count); }
    // The same as add for count primitives at once: makes count places,
    // which set(i, ...) fills (from any thread, each place once).
    void resize(std::size_t count) { items_.resize(count); }
    void set(std::size_t i, const Triple& lo, const Triple& hi, int id);
    // Builds the tree over the primitives added and frees the build data,
    // on up to threads threads (0: every hardware thread). The tree is the
    // same at any thread count.
    void build(int threads = 1);
    bool empty() const { return nodes_.empty(); }
    std::size_t primitiveCount() const { return ids_.size(); }
    int idAt(int slot) const { return ids_[slot]; }
    std::size_t nodeCount() const { return nodes_.size(); }
    // Bytes held by the tree.
    std::size_t memoryBytes() const { return nodes_.capacity() * sizeof(Node) + ids_.capacity() * sizeof(int); }

    // Prepares origin + t * direction for the walk; false when the ray
    // cannot use single-precision boxes (a coordinate that is not a finite
    // number, an origin beyond 1e30, a zero direction): such rays must test
    // every primitive.
    static bool prepare(const Triple& origin, const Triple& direction, RayData& ray);

    // The nearest hit: test(id, slot) gives the exact ray parameter of a primitive
    // (negative or not a number for a miss); improved(id, t) is called each
    // time a primitive becomes the best so far. Boxes are visited nearest
    // first and passed over only when they begin beyond the best hit.
    // A best hit found elsewhere (start) takes part under the same rule.
    template <typename Test, typename Improved>
    Hit nearest(const RayData& ray, Test&& test, Improved&& improved, Hit start = Hit()) const;

    // Visits the primitives whose boxes the ray may meet at a parameter in
    // [0, limit], nearest box first, until visit(id, slot) returns true; returns
    // whether it did.
    template <typename Visit>
    bool any(const RayData& ray, double limit, Visit&& visit) const;
    // The same with a limit that may shrink while the walk goes on: limit()
    // is read again after each leaf, and boxes beginning beyond it are
    // passed over from then on.
    template <typename Visit, typename Limit>
    bool anyWithin(const RayData& ray, Limit&& limit, Visit&& visit) const;

    // The smallest float not below v (infinite beyond the float range, and
    // for a v that is not a number), and the largest not above it.
    static float roundUp(double v);
    static float roundDown(double v);

private:
    // The next float up from a finite f (the smallest positive one from a zero).
    static float nextUp(float f);
    struct alignas(16) Node {
        float bounds[6][4];        // lo x, y, z, hi x, y, z; lane k is child k
        std::int32_t child[4];     // >= 0 inner node; < 0 a leaf (see leafCode); unused lanes never hit
    };
    struct Item {
        float lo[3];
        float hi[3];
        int id;
    };
    // A range of items as the build sees it: its box, its depth in the
    // binary splitting the four-wide nodes are gathered from, and the item
    // split() cut it at (begin for a leaf).
    struct Span {
        float lo[3];
        float hi[3];
        int begin;
        int end;
        int depth;
        int mid;
        bool leaf() const { return mid == begin; }
    };

    static constexpr int kLeafSize = 4;
    static constexpr int kMaxDepth = 64;
    static constexpr int kStackSize = 3 * kMaxDepth + 8;

    static std::int32_t leafCode(int first, int count) { return ~((first << 4) | (count - 1)); }
    static int leafFirst(std::int32_t code) { return (~code) >> 4; }
    static int leafCount(std::int32_t code) { return ((~code) & 15) + 1; }

    // Sets span's box to that of items [begin, end) and splits them there:
    // returns the first item of the right part, or begin for a leaf.
    static int split(std::vector<Item>& items, int begin, int end, int depth, Span& span);
    Span examine(int begin, int end, int depth);
    // The up to four children of the four-wide node of inner span s: its two
    // halves, then, while fewer than four, the inner child of largest area
    // replaced by its two halves.
    int lanesOf(const Span& s, Span lanes[4]);
    // The node over lanes, with the leaves coded and their numbers written
    // to ids_ (each leaf's in increasing order); inner lanes are left 0.
    Node laneNode(const Span lanes[4], int count);
    // The four-wide subtree of inner span s in preorder, appended to out on
    // the calling thread; child indices count from the start of out.
    void grow(const Span& s, std::vector<Node>& out);
    // The same on several threads: the children of nodes near the root are
    // built at the same time, each subtree of at most kPieceItems items
    // into a vector of its own, and placed into nodes_ once all are built
    // (and the items freed), so that no subtree is copied twice.
    struct Parts;
    std::unique_ptr<Parts> growParts(const Span& s);
    static void place(Parts& parts, std::size_t at, std::vector<Node>& out);

    // Entry distances of the four children (lower bounds) and the mask of
    // the children the ray may meet before limit.
    static int enterChildren(const Node& node, const RayData& ray, __m128 limit, float entry[4]);
    // The slack-widened single-precision limit.
    static __m128 widenedLimit(float limit);

    template <typename Visit, typename Limit>
    void walk(const RayData& ray, Visit&& visit, Limit&& limit) const;

    std::vector<Node> nodes_;
    std::vector<int> ids_;  // primitive numbers, leaf by leaf
    std::vector<Item> items_;  // build data
};

inline __m128 WideBvh::widenedLimit(float limit) {
    // The box distances carry a relative error of a few single-precision
    // units; 32 of them plus a tiny absolute term covers it with room.
    constexpr float kRelative = 1.0f + 32.0f * FLT_EPSILON;
    constexpr float kAbsolute = 1e-30f;
    return _mm_set1_ps(limit * kRelative + kAbsolute);
}

inline int WideBvh::enterChildren(const Node& node, const RayData& ray, __m128 limit, float entry[4]) {
    __m128 tNear = _mm_setzero_ps();
    __m128 tFar = limit;
    for (int a = 0; a < 3; ++a) {
        const __m128 n = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.bounds[ray.nearRow[a]]), ray.nearOrigin[a]), ray.inverse[a]);
        const __m128 f = _mm_mul_ps(_mm_sub_ps(_mm_load_ps(node.bounds[ray.farRow[a]]), ray.farOrigin[a]), ray.inverse[a]);
        // A quotient that is not a number (a plane through the origin of a
        // ray parallel to it) leaves the axis unconstrained: max and min
        // return their second operand then.
        tNear = _mm_max_ps(n, tNear);
        tFar = _mm_min_ps(f, tFar);
    }
    _mm_store_ps(entry, tNear);
    constexpr float kRelative = 1.0f + 32.0f * FLT_EPSILON;
    const __m128 widened = _mm_add_ps(_mm_mul_ps(tFar, _mm_set1_ps(kRelative)), _mm_set1_ps(1e-30f));
    return _mm_movemask_ps(_mm_cmple_ps(tNear, widened));
}

template <typename Visit, typename Limit>
void WideBvh::walk(const RayData& ray, Visit&& visit, Limit&& limit) const {
    if (nodes_.empty()) return;
    struct Entry {
        std::int32_t child;
        float entry;
    };
    Entry stack[kStackSize];
    int size = 0;
    float limitNow = roundUp(limit());
    __m128 limitVector = widenedLimit(limitNow);
    std::int32_t current = 0;  // the node or leaf being entered; the root first
    for (;;) {
        if (current >= 0) {
            const Node& node = nodes_[current];
            alignas(16) float entry[4];
            int mask = enterChildren(node, ray, limitVector, entry);
            if (mask != 0) {
                // Go on into the nearest child met; the others wait on the
                // stack, farthest deepest.
                int order[4];
                int count = 0;
                while (mask != 0) {
                    const int lane = __builtin_ctz(static_cast<unsigned>(mask));
                    mask &= mask - 1;
                    int k = count++;
                    while (k > 0 && entry[order[k - 1]] < entry[lane]) {
                        order[k] = order[k - 1];
                        --k;
                    }
                    order[k] = lane;
                }
                for (int k = 0; k < count - 1; ++k) stack[size++] = {node.child[order[k]], entry[order[k]]};
                current = node.child[order[count - 1]];
                continue;
            }
        } else {
            const int first = leafFirst(current);
            const int end = first + leafCount(current);
            for (int k = first; k < end; ++k)
                if (visit(ids_[k], k)) return;
            const float next = roundUp(limit());
            if (next != limitNow) {
                limitNow = next;
                limitVector = widenedLimit(limitNow);
            }
        }
        // Next: the nearest waiting child that does not begin beyond the limit.
        for (;;) {
            if (size == 0) return;
            const Entry top = stack[--size];
            if (!(top.entry > _mm_cvtss_f32(limitVector))) {
                current = top.child;
                break;
            }
        }
    }
}

template <typename Test, typename Improved>
WideBvh::Hit WideBvh::nearest(const RayData& ray, Test&& test, Improved&& improved, Hit start) const {
    Hit best = start;
    walk(
        ray,
        [&](int id, int slot) {
            const double t = test(id, slot);
            // Nearer, or as near and earlier in the caller's order.
            if (t >= 0.0 && (best.id < 0 || t < best.t || (t == best.t && id < best.id))) {
                best.id = id;
                best.slot = slot;
                best.t = t;
                improved(id, t);
            }
            return false;
        },
        [&] { return best.id < 0 ? HUGE_VAL : best.t; });
    return best;
}

template <typename Visit>
bool WideBvh::any(const RayData& ray, double limit, Visit&& visit) const {
    return anyWithin(ray, [limit] { return limit; }, std::forward<Visit>(visit));
}

template <typename Visit, typename Limit>
bool WideBvh::anyWithin(const RayData& ray, Limit&& limit, Visit&& visit) const {
    bool found = false;
    walk(
        ray,
        [&](int id, int slot) {
            found = visit(id, slot);
            return found;
        },
        [&] { return limit(); });
    return found;
}

inline float WideBvh::nextUp(float f) {
    if (f == 0.0f) return FLT_TRUE_MIN;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits += f > 0.0f ? 1 : -1;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline float WideBvh::roundUp(double v) {
    if (!(v <= FLT_MAX)) return HUGE_VALF;  // beyond the range, or not a number
    if (v < -FLT_MAX) return -FLT_MAX;
    const float f = static_cast<float>(v);
    // One step up when f is below v: f is then finite and not the largest float.
    return static_cast<double>(f) < v ? nextUp(f) : f;
}

inline float WideBvh::roundDown(double v) { return -roundUp(-v); }
