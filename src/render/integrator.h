// The colour seen along a camera ray: a light-transport method over the
// scene, drawing every random number it needs from the sampler. The render
// loop makes one integrator per render and asks it once per camera ray (one
// virtual call); a method keeps its own recursion or loop inside.
//
//   pixel loop (pixel_samples)      integrator                      scene
//   sampler: pixel point, lens  ->  nearest hit                 ->  root group
//   camera ray                      emitted + ambient
//                                   per light: light sample     ->  Light::sample
//                                     visibility share          ->  Visibility -> any-hit
//                                     material terms            ->  Material::*Term
//                                   mirrored, refracted rays (recursion)
#pragma once

#include <memory>
#include <vector>

#include "math/tuple.h"
#include "model/intersection.h"
#include "model/ray.h"
#include "render/sampler.h"
#include "render/visibility.h"

class Environment;
class Light;
class RayFile;
class ShapeGroup;

// The deepest recursion the render loop asks of the integrator; a larger
// recursive depth is traced as this one. Each generation of secondary rays
// is one more level of recursion, and between two mirrors nothing but the
// depth ends it, so a huge depth would overflow the stack; this far down
// the reflected share is far below what a pixel byte can show.
constexpr int kMaxRecursiveDepth = 1000;

class Integrator {
public:
    virtual ~Integrator() = default;
    // The colour seen along `ray` from the camera, for the sample the
    // sampler stands at. Any thread may call it at the same time.
    virtual Color3 cameraRayColor(const Ray& ray, const Sampler& sampler) const = 0;
    // The same for a ray that carries its neighbours (filtered texture
    // lookups).
    virtual Color3 cameraRayColor(const Ray& ray, const RayDifferential& differential,
                                  const Sampler& sampler) const = 0;
};

// Recursive ray tracing: at the nearest hit the emitted and ambient light,
// each light's specular and diffuse terms scaled by the share of it that
// reaches the hit, then a mirrored and a refracted ray weighted by the
// surface's specular colour while depth and the contribution limit allow.
class RecursiveIntegrator final : public Integrator {
public:
    // `depth` generations of secondary rays at most (0 or less: none);
    // a secondary ray whose share of the pixel falls below `limit` is not
    // traced. The scene must outlive the integrator and stay unchanged.
    RecursiveIntegrator(const RayFile& scene, int depth, float limit);
    // The same over the parts of a scene: its root group, its lights in
    // file order, the background and the ambient light.
    RecursiveIntegrator(const ShapeGroup& root, const std::vector<std::unique_ptr<Light>>& lights,
                        const Color3& background, const Color3& ambient, int depth, float limit);


    Color3 cameraRayColor(const Ray& ray, const Sampler& sampler) const override;
    // Through mirrors and refraction the neighbours are carried on as for a
    // surface flat about the hit (its curvature is not followed).
    Color3 cameraRayColor(const Ray& ray, const RayDifferential& differential,
                          const Sampler& sampler) const override;
    // The colour along any ray with `depth` generations left and the
    // contribution limit at `limit`; samples are the ray's numbers; the
    // ray's neighbours when it has them.
    Color3 rayColor(Ray ray, int depth, float limit, const RaySamples& samples,
                    const RayDifferential* differential = nullptr) const;

private:
    // Direct light, in file order, added into color.
    void addDirectLight(Color3& color, const Intersection& rec, const RaySamples& samples) const;

    const ShapeGroup& root_;
    const std::vector<std::unique_ptr<Light>>& lights_;
    const Color3 background_;
    const Color3 ambient_;
    // With the scene's environment, rays that leave the scene see it
    // instead of the background; the lights alone light the surfaces.
    const Environment* environment_ = nullptr;
    // Whether texture colours filter the emitted and ambient light.
    const bool textures_;
    const int depth_;
    const float limit_;
    const Visibility visibility_;
};
