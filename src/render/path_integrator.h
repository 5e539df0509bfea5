// Path tracing: one ray per bounce, materials read physically
// (render/surface_scatter.h). At every hit the surface's emitted light, then
// each light's direct light by next-event estimation through the
// visibility test, then one direction drawn from the surface's lobes; rays
// that leave the scene see the background as their radiance. A path ends at
// the longest length, where a lobe returns nothing, or by Russian roulette
// after a few bounces.
//
// Emissive shapes are lights too (render/emitters.h): at every bounce but
// the last, one point of one emitter is drawn and its light, through the
// visibility test, is weighted against the chance that the surface's own
// direction would have found it (multiple importance sampling, the power
// heuristic); a direction that does meet a sampled emitter adds its light
// with the complementary weight. The camera ray's hit, hits after the smooth
// boundary's lobe and emitters that are not sampled add their light in
// full. A scene without sampled emitters is traced exactly as before.
//
// With an environment picture (model/environment.h) a ray that leaves the
// scene brings its light instead of the background, and at every bounce
// but the last one direction drawn from the picture is aimed at with a
// shadow ray, weighted the same way against the surface's own directions.
//
// Units agree with RecursiveIntegrator: a light's direct light on a diffuse
// surface is the classic diffuse term (the light's colour counts as pi
// times the radiance a white Lambertian surface facing it returns), so a
// scene lit only directly by lights on diffuse surfaces, with no bounce, is
// the same picture in both.
//
// Cost per bounce: one nearest-hit query, per light one sample and its
// shadow rays, one direction (a few hashes, a square root, at most one
// power); with emitters, one emitter point, one shadow ray and one more
// power. Nothing is allocated; the loop keeps no stack per bounce. The
// emitters are gathered once, when the integrator is made, or handed to it
// by whoever keeps them for the scene (the live view, across its cameras).
#pragma once

#include <memory>
#include <vector>

#include "math/tuple.h"
#include "model/intersection.h"
#include "model/ray.h"
#include "render/emitters.h"
#include "render/integrator.h"
#include "render/sampler.h"
#include "render/visibility.h"

class Environment;
class Light;
class RayFile;
class ShapeGroup;
struct SurfaceLobes;

// The longest path when the command line names none.
constexpr int kPathTracingDepth = 8;

class PathIntegrator final : public Integrator {
public:
    // Paths of at most `longest` bounces after the camera ray (0 or less:
    // the camera ray's hit and its direct light alone). The scene must
    // outlive the integrator and stay unchanged.
    // `emitters` (null: gathered here) must be the scene's, as emittersOf
    // gathers them under the current settings.
    PathIntegrator(const RayFile& scene, int longest, std::shared_ptr<const Emitters> emitters = nullptr);
    PathIntegrator(const ShapeGroup& root, const std::vector<std::unique_ptr<Light>>& lights,
                   const Color3& background, int longest, std::shared_ptr<const Emitters> emitters = nullptr);

    // The emitters of the tree under `root` as an integrator samples them
    // with bump maps on or off.
    static std::shared_ptr<const Emitters> emittersOf(const ShapeGroup& root, bool bumpMaps);

    Color3 cameraRayColor(const Ray& ray, const Sampler& sampler) const override;
    // The camera ray's own hit looks its textures up over the pixel's
    // footprint; the bounces after it look them up at the finest level.
    Color3 cameraRayColor(const Ray& ray, const RayDifferential& differential,
                          const Sampler& sampler) const override;

    // Whether integrators made from now on draw directions from the
    // environment's picture (on by default). Off, its light is found by the
    // paths' own directions alone, with the same mean: for comparing.
    static void setEnvironmentSampling(bool on);

    // Bounces from which Russian roulette may end a path.
    static constexpr int kRouletteFrom = 3;

private:
    // The path of a camera ray with or without its neighbours.
    Color3 pathColor(const Ray& ray, const RayDifferential* differential, const Sampler& sampler) const;

    // The direct light of every light at the hit, in file order, through
    // the surface's opaque lobes.
    Color3 directLight(const Intersection& rec, const SurfaceLobes& lobes, const RaySamples& samples) const;

    // The light of one point drawn on the emitters at the hit, weighted
    // against the surface's own directions.
    Color3 emitterLight(const Intersection& rec, const SurfaceLobes& lobes, const RaySamples& samples) const;

    // The light of one direction drawn from the environment's picture at
    // the hit, weighted against the surface's own directions.
    Color3 environmentLight(const Intersection& rec, const SurfaceLobes& lobes, const RaySamples& samples) const;
    // The light of the environment along a ray of the path that left the
    // scene, weighted against the environment's draws at its start.
    Color3 escapedLight(const Vector3& toward, double drawnDensity) const;

    const ShapeGroup& root_;
    const std::vector<std::unique_ptr<Light>>& lights_;
    const Color3 background_;
    // The scene's environment, in place of the background when set; drawn
    // from at every bounce but the last when `drawEnvironment_`.
    const Environment* environment_ = nullptr;
    bool drawEnvironment_ = false;
    // Whether texture colours filter the emitted light.
    const bool textures_;
    const int longest_;
    const Visibility visibility_;
    const std::shared_ptr<const Emitters> emitterTable_;
    const Emitters& emitters_;
};
