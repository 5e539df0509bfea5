#include "render/visibility.h"

#include <algorithm>

#include "math/sampling.h"
#include "render/shadow_probe.h"

namespace {

bool cacheOn = true;

// Per thread and per light, the part of the scene that blocked that light's
// last shadow ray, with the root it belongs to: a ray from a neighbouring
// point, or the next ray towards the same light, is often blocked by it
// too, and trying it first settles the ray with one test and a short look
// around the ray's start (see Group::occluderDistanceWith). The record is
// only a first guess: any value gives the same answers, so a picture does
// not depend on which rows a thread traced before; it is forgotten at the
// start of every row (forgetBlockers), so the messages do not either. Cost: 64 words per
// thread, one thread-local lookup per visibility query.
struct BlockerCache {
    const ShapeGroup* root = nullptr;
    BlockerHint hints[Visibility::kCachedLights];
};
thread_local BlockerCache blockerCache;

// The hint of the light at lightIndex in root, or null when none is kept.
BlockerHint* hintFor(const ShapeGroup& root, std::size_t lightIndex) {
    if (!cacheOn || lightIndex >= Visibility::kCachedLights) return nullptr;
    BlockerCache& cache = blockerCache;
    if (cache.root != &root) {
        cache.root = &root;
        for (BlockerHint& hint : cache.hints) hint = BlockerHint{};
    }
    return &cache.hints[lightIndex];
}

// The hard shadow of the light's centre through the probe.
bool centreBlocked(ShadowProbe& probe, const LightSample& light) {
    switch (light.shape.kind) {
        case LightShape::Kind::kNowhere:
            return true;
        case LightShape::Kind::kPoint:
        case LightShape::Kind::kDisc:
            return probe.shadowedFrom(LightPath{light.direction, light.distance});
        case LightShape::Kind::kDistant:
        case LightShape::Kind::kCone:
            return probe.shadowedAlong(light.direction);
    }
    return true;
}

}  // namespace

void Visibility::setBlockerCache(bool on) { cacheOn = on; }

void Visibility::forgetBlockers() { blockerCache.root = nullptr; }

bool Visibility::blocked(const Intersection& rec, const LightSample& light, std::size_t lightIndex) const {
    if (light.shape.kind == LightShape::Kind::kNowhere) return true;
    ShadowProbe probe(rec, root_, hintFor(root_, lightIndex));
    return centreBlocked(probe, light);
}

bool Visibility::sees(const Intersection& rec, const LightPath& path) const {
    // Short of the point by a part in a thousand of the way and at least
    // the offset of a ray's start, well past the single precision in which
    // the probe compares distances.
    LightPath shorter = path;
    shorter.distance -= std::max(1e-3 * path.distance, 10.0 * kRayEpsilon);
    if (!(shorter.distance > kRayEpsilon)) return false;
    ShadowProbe probe(rec, root_);
    return !probe.shadowedFrom(shorter);
}

bool Visibility::seesAlong(const Intersection& rec, const Vector3& toward) const {
    ShadowProbe probe(rec, root_);
    return !probe.shadowedAlong(-toward);
}

double Visibility::share(const Intersection& rec, const LightSample& light, std::size_t lightIndex,
                         const RaySamples& samples) const {
    const LightShape& shape = light.shape;
    if (shape.kind == LightShape::Kind::kNowhere) return 0.0;
    ShadowProbe probe(rec, root_, hintFor(root_, lightIndex));
    const bool sized = shape.kind == LightShape::Kind::kDisc || shape.kind == LightShape::Kind::kCone;
    if (!sized || samples.shadowRays() <= 1) return centreBlocked(probe, light) ? 0.0 : 1.0;
    if (light.direction.dot(rec.normal) > 0.0) return 0.0;  // the centre is behind the surface

    const LightRays rays = samples.light(lightIndex);
    if (shape.kind == LightShape::Kind::kDisc) {
        // The disc faces the hit: it is perpendicular to the line from its centre.
        const OrthonormalFrame frame = frameAround(light.direction);
        return shadowShare(rays.count(), rays.threshold(), /*polar=*/false, [&](int k) {
            return !probe.shadowedFrom(discPoint(shape.position, frame, shape.radius, squareToDisc(rays.cell(k))));
        });
    }
    // Directions spread over the cone, each judged as the light along that
    // one direction would be.
    return shadowShare(rays.count(), rays.threshold(), /*polar=*/true, [&](int k) {
        return !probe.shadowedAlong(conePoint(light.direction, *shape.frame, shape.cosHalfAngle, rays.cell(k)));
    });
}
