// Whether light reaches a shaded point: the one place that casts shadow
// rays. The integrator asks it, once per light and shaded point, for the
// share of the light's sample that arrives; it aims the shadow rays at the
// light's shape (LightShape) with the sampler's numbers for that light and
// casts them through a ShadowProbe, the scene's any-hit query.
//
// A query costs what its rays cost: one probe set up on the stack, and per
// ray one point or direction and one any-hit query. Nothing is allocated.
// Answers are a function of the scene, the point, the light's sample and the
// sampler's numbers alone, so anything kept between queries (a per-thread
// record of the last blocker per light, say) may only make them cheaper.
#pragma once

#include <cstddef>

#include "model/intersection.h"
#include "model/light.h"
#include "render/sampler.h"

class ShapeGroup;

class Visibility {
public:
    // The scene's root must outlive the visibility test.
    explicit Visibility(const ShapeGroup& root) : root_(root) {}

    // The share of the light of `light` (the sample at rec.hitPoint of the
    // light at place `lightIndex`) that reaches the hit, from 0 to 1:
    // - a light from nowhere: 0, without a ray;
    // - a point or a direction, or a light with a size and at most one
    //   shadow ray asked (samples.shadowRays()): one ray towards its centre,
    //   0 when it is blocked or the light lies behind the surface, else 1;
    // - a disc or a cone with several rays: 0 when its centre lies behind
    //   the surface; otherwise the rays go towards the points (directions)
    //   of the sampler's cells for the light, each judged as the hard shadow
    //   of a point (direction) there, and the share that arrives is returned
    //   (with a threshold, the subset of shadowShare first).
    double share(const Intersection& rec, const LightSample& light, std::size_t lightIndex,
                 const RaySamples& samples) const;
    // Whether the light's centre is hidden from the hit: the hard shadow,
    // share's answer with one ray.
    bool blocked(const Intersection& rec, const LightSample& light, std::size_t lightIndex) const;

    // Whether the point at the end of `path` (lightPathTo(point, hit
    // point)), a point on an emissive surface, is seen from the hit: it lies
    // above the surface and no surface meets the ray before it. The ray
    // stops a little short of the point, so that the surface the point lies
    // on does not hide it. One any-hit query.
    bool sees(const Intersection& rec, const LightPath& path) const;
    // Whether light from infinitely far along the unit direction `toward`
    // (away from the hit: the environment's) reaches the hit: it lies above
    // the surface and no surface meets the ray. One any-hit query.
    bool seesAlong(const Intersection& rec, const Vector3& toward) const;

    const ShapeGroup& root() const { return root_; }

    // Switches the per-thread record of the last blocker on or off for
    // every visibility test (on by default). The answers are the same
    // either way; meant for comparing the two.
    static void setBlockerCache(bool on);
    // Forgets this thread's last blockers. The record changes no answer, but
    // it does change which parts of the scene a shadow ray is tested
    // against first, and so which of their messages (a vector that cannot
    // be normalised) a ray gives; the renderer forgets it at the start of
    // every row, so a row's messages depend on that row alone, not on the
    // rows its thread traced before. Cost: one thread-local store per row.
    static void forgetBlockers();
    // The most lights whose last blocker is kept; lights from this place on
    // cast their rays without one.
    static constexpr std::size_t kCachedLights = 64;

private:
    const ShapeGroup& root_;
};
