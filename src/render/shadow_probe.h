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
#include "render/sampler.h"

class ShapeGroup;

class ShadowProbe {
public:
    ShadowProbe(const Intersection& rec, const ShapeGroup& root);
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
    const Intersection& rec_;
    const ShapeGroup& root_;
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

// The share of `rays` shadow rays that arrive, where arrives(k) casts ray k
// (0 <= k < rays). Every ray is cast unless `threshold` is above 0 and the
// subset (with `polar` as above) is enabled: then the subset is cast first,
// and when its rays all arrive or all are blocked that share is the answer;
// otherwise the rest are cast and the share is taken over all of them, which
// gives the uniform answer exactly. A small occluder that falls between the
// subset's rays is then missed.
template <typename Arrives>
double shadowShare(int rays, double threshold, bool polar, Arrives&& arrives) {
    if (threshold > 0.0) {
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
