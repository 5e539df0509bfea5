// What the shadow rays of one lit point share, and the order in which a
// light with a size casts them.
//
// A probe is made once per lit point: the start of every shadow ray (just
// above the hit along its normal) and the scratch record handed to the scene
// are set up once, and each ray then costs its direction, its distance and
// the scene's any-hit query, which stops at the first blocker. Nothing is
// allocated.
#pragma once

#include <cstdint>

#include "math/sampling.h"
#include "math/tuple.h"
#include "model/intersection.h"
#include "model/light.h"
#include "model/shape_group.h"
#include "render/sampler.h"

class ShapeGroup;

class ShadowProbe {
public:
    // With a hint, each ray asks the root's query with it (see BlockerHint):
    // the part that blocked the last ray is tried first.
    ShadowProbe(const Intersection& rec, const ShapeGroup& root, BlockerHint* hint = nullptr);
    ShadowProbe(const ShadowProbe&) = delete;
    ShadowProbe& operator=(const ShadowProbe&) = delete;

    // Whether a light at `position` is hidden from the hit: it lies behind the
    // surface as seen along the normal, or the ray from the start towards it
    // meets a surface strictly between the start and the light (the light's
    // distance compared in single precision).
    bool shadowedFrom(const Point3& position);
    // The same for the light at the end of `path`, lightPathTo(position,
    // hit point), worked out by the caller.
    bool shadowedFrom(const LightPath& path);
    // Whether light travelling along the unit vector `direction` is hidden:
    // it arrives from behind, or the ray against it meets any surface beyond
    // the offset.
    bool shadowedAlong(const Vector3& direction);

private:
    // The root's answer for shadow_'s ray and the window (kRayEpsilon, far).
    double query(double far);

    const Intersection& rec_;
    const ShapeGroup& root_;
    BlockerHint* hint_;
    Point3 start_;
    Intersection shadow_;
};

// Which of a light's N shadow rays are cast first when the rays may stop
// early under the adaptive threshold T: a stratified subset spread over the
// whole light, each ray the cell of N that holds a point of a coarser spread.
// Its size is the square root of N, at least 4, and at least 0.37 / T: when
// a share p of the light arrives, m rays all arrive with chance p^m, and the
// share is then taken as 1 instead of p; that error, (1 - p) p^m, is at most
// about 1 / (e (m + 1)), so with m >= 1 / (e T) it stays below T (and so for
// blocked rays). A subset of half of the rays or more saves too little: then
// every ray is cast (enabled() is false).
// The cells of N cover the unit square; `polar` says that the light maps the
// square's second coordinate to the angle around its axis and the first to
// the distance from it (the cone of a distant light), so the points go once
// round at alternating distances; otherwise the light keeps the square's
// neighbourhoods (the disc) and the points are the centres of a coarser
// layout of the square.
class ShadowSubset {
public:
    ShadowSubset(int rays, bool polar, double threshold);
    bool enabled() const { return size_ > 0; }
    int size() const { return size_; }
    int at(int k) const { return indices_[k]; }
    // Whether ray `index` belongs to the subset.
    bool contains(int index) const { return (taken_[index >> 6] >> (index & 63)) & 1u; }

    static constexpr int kMaxSize = kMaxShadowRays / 2;

private:
    int size_ = 0;
    int indices_[kMaxSize];
    std::uint64_t taken_[64];  // one bit per ray, up to 4096
};

// The share of the side x side shadow rays of a square grid of strata (ray
// k the cell of row k / side, column k % side) that arrive, taken as an
// adaptive area light does: the four corner cells of the grid are cast
// first; where they all agree the whole rectangle takes their answer,
// otherwise it is cut into four quarters, each taken the same way, down to
// rectangles of at most 2 x 2 cells, every cell of which is cast. A ray is
// cast at most once (one bit per cell kept on the stack, for up to 4096
// cells). Outside a penumbra this is 4 rays; where every quarter
// disagrees, it is every ray and the uniform answer exactly. A blocker that
// falls between the corners of a rectangle whose corners agree is missed.
// Before the corners may settle a rectangle, the grid is cut without
// looking until the corners of a level number at least firstRays. With
// `polar` the rows go round the light's axis, the last meeting the first:
// the grid is then taken as two halves of its rows from the start, whose
// corners lie at opposite angles, at the axis and at the rim (8 rays).
template <typename Arrives>
double cornerShare(int side, int firstRays, bool polar, Arrives&& arrives) {
    constexpr int kWords = kMaxShadowRays / 64;
    std::uint64_t known[kWords];
    std::uint64_t arrived[kWords];
    const int cells = side * side;
    const int words = (cells + 63) / 64;
    for (int w = 0; w < words; ++w) known[w] = arrived[w] = 0;
    auto cast = [&](int row, int column) {
        const int k = row * side + column;
        const std::uint64_t bit = std::uint64_t{1} << (k & 63);
        if ((known[k >> 6] & bit) == 0) {
            known[k >> 6] |= bit;
            if (arrives(k)) arrived[k >> 6] |= bit;
        }
        return (arrived[k >> 6] & bit) != 0;
    };
    struct Rectangle {
        int row, column, rows, columns;
        int corners;  // corners of all the rectangles of this one's level
    };
    // Each cut pushes four and takes one: 3 per halving of the side (at most
    // 12 halvings of 4096 cells) and the first.
    Rectangle stack[40];
    int depth = 0;
    if (polar) {
        stack[depth++] = Rectangle{side / 2, 0, side - side / 2, side, 8};
        stack[depth++] = Rectangle{0, 0, side / 2, side, 8};
    } else {
        stack[depth++] = Rectangle{0, 0, side, side, 4};
    }
    int lit = 0;  // cells taken as arriving
    while (depth > 0) {
        const Rectangle r = stack[--depth];
        const int bottom = r.row + r.rows - 1;
        const int right = r.column + r.columns - 1;
        const bool a = cast(r.row, r.column);
        const bool b = cast(r.row, right);
        const bool c = cast(bottom, r.column);
        const bool d = cast(bottom, right);
        if (r.rows <= 2 && r.columns <= 2) {
            // Every cell is a corner: count each once.
            for (int y = r.row; y <= bottom; ++y)
                for (int x = r.column; x <= right; ++x)
                    if (cast(y, x)) ++lit;
            continue;
        }
        if (a == b && a == c && a == d && r.corners >= firstRays) {
            if (a) lit += r.rows * r.columns;
            continue;
        }
        const int top = r.rows >= 2 ? r.rows / 2 : r.rows;
        const int left = r.columns >= 2 ? r.columns / 2 : r.columns;
        const int corners = 4 * r.corners;
        stack[depth++] = Rectangle{r.row, r.column, top, left, corners};
        if (left < r.columns) stack[depth++] = Rectangle{r.row, r.column + left, top, r.columns - left, corners};
        if (top < r.rows) {
            stack[depth++] = Rectangle{r.row + top, r.column, r.rows - top, left, corners};
            if (left < r.columns)
                stack[depth++] = Rectangle{r.row + top, r.column + left, r.rows - top, r.columns - left, corners};
        }
    }
    return static_cast<double>(lit) / cells;
}

// The side of `rays` when they make a square grid of at least 2 x 2, else 0.
int squareSide(int rays);

// The rays a side x side grid casts before its corners may settle a
// rectangle under threshold T: the side (the square root of the rays, the
// size of the spread subset), and no more than 1 / (e T), the count at
// which rays that all agree although a share p of the light arrives err by
// (1 - p) p^m <= T (see ShadowSubset).
int firstCornerRays(int side, double threshold);

// The share of `rays` shadow rays that arrive, where arrives(k) casts ray k
// (0 <= k < rays). Every ray is cast unless `threshold` is above 0. Then a
// square number of rays is taken corners first (cornerShare, with `polar`
// as above). Otherwise, when the
// subset (with `polar` as above) is enabled, the subset is cast first, and
// when its rays all arrive or all are blocked that share is the answer;
// otherwise the rest are cast and the share is taken over all of them, which
// gives the uniform answer exactly. A small occluder that falls between the
// first rays is then missed.
template <typename Arrives>
double shadowShare(int rays, double threshold, bool polar, Arrives&& arrives) {
    if (threshold > 0.0) {
        const int side = squareSide(rays);
        if (side > 0) return cornerShare(side, firstCornerRays(side, threshold), polar, arrives);
        const ShadowSubset subset(rays, polar, threshold);
        if (subset.enabled()) {
            int arrived = 0;
            for (int k = 0; k < subset.size(); ++k)
                if (arrives(subset.at(k))) ++arrived;
            if (arrived == 0) return 0.0;
            if (arrived == subset.size()) return 1.0;
            for (int k = 0; k < rays; ++k)
                if (!subset.contains(k) && arrives(k)) ++arrived;
            return static_cast<double>(arrived) / rays;
        }
    }
    int arrived = 0;
    for (int k = 0; k < rays; ++k)
        if (arrives(k)) ++arrived;
    return static_cast<double>(arrived) / rays;
}
