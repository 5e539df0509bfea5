// Recursive ray tracing: the nearest hit's emitted and ambient light, the
// direct light of every light as far as it reaches the hit, then a mirrored
// and a refracted ray weighted by the surface's specular colour while depth
// and the contribution limit allow.
#include "render/integrator.h"

#include <cmath>
#include <cstddef>

#include "model/environment.h"
#include "model/light.h"
#include "model/material.h"
#include "model/settings.h"
#include "model/shape_group.h"
#include "scene/group.h"
#include "scene/ray_file.h"

namespace {

const Color3 kWhite(1.0, 1.0, 1.0);

}  // namespace

RecursiveIntegrator::RecursiveIntegrator(const RayFile& scene, int depth, float limit)
    : RecursiveIntegrator(scene.root(), scene.lights(), scene.background(), scene.ambient(), depth, limit) {
    if (scene.environment().isSet()) environment_ = &scene.environment();
}

RecursiveIntegrator::RecursiveIntegrator(const ShapeGroup& root, const std::vector<std::unique_ptr<Light>>& lights,
                                         const Color3& background, const Color3& ambient, int depth, float limit)
    : root_(root),
      lights_(lights),
      background_(background),
      ambient_(ambient),
      textures_(renderOptions == nullptr || renderOptions->textures),
      depth_(depth),
      limit_(limit),
      visibility_(root) {}

Color3 RecursiveIntegrator::cameraRayColor(const Ray& ray, const Sampler& sampler) const {
    return rayColor(ray, depth_, limit_, sampler.cameraRay());
}

Color3 RecursiveIntegrator::cameraRayColor(const Ray& ray, const RayDifferential& differential,
                                           const Sampler& sampler) const {
    return rayColor(ray, depth_, limit_, sampler.cameraRay(), &differential);
}

// Each light adds its specular and diffuse terms scaled by the share of it
// that reaches the hit (1 or 0 for a hard shadow; multiplying by 1 is
// exact). Kept out of line so that its temporaries take no room in every
// level of the shading recursion, whose depth the stack of a render thread
// must hold.
[[gnu::noinline]] void RecursiveIntegrator::addDirectLight(Color3& color, const Intersection& rec,
                                                           const RaySamples& samples) const {
    const Material& material = *rec.material;
    for (std::size_t i = 0; i < lights_.size(); ++i) {
        const LightSample light = lights_[i]->sample(rec.hitPoint);
        const double share = visibility_.share(rec, light, i, samples);
        if (share == 0.0) continue;
        color += material.specularTerm(rec, light) * share;
        color += material.diffuseTerm(rec, light) * share;
    }
}

Color3 RecursiveIntegrator::rayColor(Ray ray, int depth, float limit, const RaySamples& samples,
                                     const RayDifferential* differential) const {
    const Vector3& d = ray.direction;

    // The nearest hit; misses (and hits too close to the origin) see the background.
    Intersection rec;
    rec.ray = ray;
    rec.differential = differential;
    const double t = root_.intersect(rec);
    if (t <= kRayEpsilon || rec.material == nullptr)
        return environment_ != nullptr ? environment_->radiance(d) : background_;
    const Material& material = *rec.material;

    // The light terms and the secondary rays work on the side the ray came
    // from. Spheres and triangles already turn their normal towards the ray;
    // boxes, cylinders, cones and tori give the outward normal, which faces
    // away from a ray that meets the surface from inside (the inner wall of
    // an open cylinder or cone, a ray leaving a solid): used as it is, a
    // light on that side would count as behind the surface, the reflected
    // ray would start outside and the refracted one would turn back into the
    // solid. `entering` was set from the outward normal and keeps its meaning.
    if (d.dot(rec.normal) > 0.0) rec.normal = -rec.normal;
    const Vector3& normal = rec.normal;

    // The texture colour filters the emitted and ambient light.
    Color3 texture = kWhite;
    if (material.hasTexture() && textures_) texture = material.textureColor(rec);

    // Light the surface gives off and the scene's ambient light it returns.
    Color3 color = material.emissive() * texture;
    color += (material.ambient() * ambient_) * texture;

    addDirectLight(color, rec, samples);

    // Local light already at full white leaves nothing for the recursion.
    color.clamp(0.0, 1.0);
    if (color == kWhite) return color;
    // A negative depth ends the recursion as well as 0 does.
    if (depth <= 0) return color;

    // Without a specular colour there is neither reflection nor refraction;
    // its largest component scales the limit for the rays below.
    const Color3& specular = material.specular();
    double weight = 0.0;
    for (int i = 0; i < 3; ++i)
        if (specular[i] > weight) weight = specular[i];
    if (weight == 0.0) return color;

    // The mirrored ray, weighted by the specular colour, is traced whatever
    // the limit.
    const double reflectedLimit = limit / weight;
    Ray reflected;
    reflected.setOrigin(rec.hitPoint + normal * kRayEpsilon);
    reflected.setDirection(mirrored(d, normal));
    // The secondary rays' neighbours, one after the other (128 bytes of
    // each level of the recursion).
    RayDifferential neighbours;
    if (differential != nullptr) mirroredDifferential(*differential, rec.hitPoint, normal, neighbours);
    color += rayColor(reflected, depth - 1, static_cast<float>(reflectedLimit), samples.reflected(),
                      differential != nullptr ? &neighbours : nullptr) *
             specular;

    // Saturated by the reflection: the refracted ray could add nothing.
    color.clamp(0.0, 1.0);
    if (color == kWhite) return color;

    // The refracted ray is traced only for transparent surfaces whose
    // transmitted share still reaches the contribution limit.
    const double ktrans = material.ktrans();
    if (ktrans == 0.0) return color;
    const double refractedLimit = reflectedLimit / ktrans;
    if (refractedLimit > 1.0) return color;

    // Snell's law; rounding can push 1 - cosI^2 just below 0 head-on.
    const double cosI = -d.dot(normal);
    const double sinISquared = 1.0 - cosI * cosI;
    const double sinI = sinISquared > 0.0 ? std::sqrt(sinISquared) : 0.0;
    const double n = material.refind();
    const double sinT = rec.entering ? sinI / n : n * sinI;
    const double cosTSquared = 1.0 - sinT * sinT;
    if (cosTSquared < 0.0) return color;  // total internal reflection
    const double cosT = std::sqrt(cosTSquared);

    // The part of d along the surface; head-on it is zero and the
    // transmitted ray goes straight on.
    Vector3 along = d + normal * cosI;
    if (along.length() != 0.0) along.normalize();
    const Vector3 transmitted = normal * (-cosT) + along * sinT;

    // The refracted ray starts just inside the surface, weighted by the
    // specular colour and the transparency.
    Ray refracted;
    refracted.setOrigin(rec.hitPoint - normal * kRayEpsilon);
    refracted.setDirection(transmitted);
    if (differential != nullptr)
        refractedDifferential(*differential, rec.hitPoint, normal, d, transmitted, rec.entering ? 1.0 / n : n,
                              neighbours);
    color += (rayColor(refracted, depth - 1, static_cast<float>(refractedLimit), samples.refracted(),
                       differential != nullptr ? &neighbours : nullptr) *
              specular) *
             ktrans;

    color.clamp(0.0, 1.0);
    return color;
}
