#include "render/path_integrator.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstddef>

#include "model/environment.h"
#include "model/light.h"
#include "model/material.h"
#include "model/settings.h"
#include "model/shape_group.h"
#include "render/surface_scatter.h"
#include "scene/group.h"
#include "scene/ray_file.h"

namespace {

// Bounce dimensions of a path's ray: the direction's cell, and the numbers
// of the lobe's choice (0) and of the roulette (1).
constexpr std::uint32_t kDirectionDimension = 0;
constexpr std::uint32_t kChoiceDimension = 1;
// With emitters, the emitter's choice and the point on it, both from one
// point of the square (dimension 2 is not drawn).
constexpr std::uint32_t kEmitterPointDimension = 3;
// With an environment picture, the direction's cell drawn from it.
constexpr std::uint32_t kEnvironmentDimension = 4;

// Whether integrators made from now on draw from the environment.
std::atomic<bool> environmentSampling{true};

// The power heuristic's weight of a strategy of density `mine` against one
// of density `other`.
double powerWeight(double mine, double other) {
    const double a = mine * mine;
    const double b = other * other;
    return a + b > 0.0 ? a / (a + b) : 0.0;
}

// The chance of going on is the throughput's largest channel, at most this.
constexpr double kMostSurvival = 0.95;

}  // namespace

std::shared_ptr<const Emitters> PathIntegrator::emittersOf(const ShapeGroup& root, bool bumpMaps) {
    return std::make_shared<const Emitters>(root, bumpMaps);
}

PathIntegrator::PathIntegrator(const RayFile& scene, int longest, std::shared_ptr<const Emitters> emitters)
    : PathIntegrator(scene.root(), scene.lights(), scene.background(), longest, std::move(emitters)) {
    if (scene.environment().isSet()) {
        environment_ = &scene.environment();
        drawEnvironment_ = environment_->sampled() && environmentSampling.load(std::memory_order_relaxed);
    }
}

void PathIntegrator::setEnvironmentSampling(bool on) { environmentSampling.store(on, std::memory_order_relaxed); }

Color3 PathIntegrator::environmentLight(const Intersection& rec, const SurfaceLobes& lobes,
                                        const RaySamples& samples) const {
    Color3 color;
    if (lobes.opaque <= 0.0) return color;
    const SamplePoint2 cell = samples.bounceCell(kEnvironmentDimension);
    const Environment::Draw drawn = environment_->draw(cell.x, cell.y);
    if (!(drawn.density > 0.0) || drawn.radiance == Color3()) return color;
    const double cosSurface = drawn.toward.dot(rec.normal);
    if (cosSurface <= 0.0) return color;
    const LobeValue lobe = opaqueLobesToward(rec, lobes, drawn.toward);
    if (lobe.reflected == Color3()) return color;
    if (!visibility_.seesAlong(rec, drawn.toward)) return color;
    return drawn.radiance * lobe.reflected * (cosSurface / drawn.density * powerWeight(drawn.density, lobe.density));
}

Color3 PathIntegrator::escapedLight(const Vector3& toward, double drawnDensity) const {
    if (environment_ == nullptr) return background_;
    Color3 light = environment_->radiance(toward);
    // A direction the environment's draws could have given at the ray's
    // start takes the complementary weight.
    if (drawEnvironment_ && drawnDensity > 0.0) light *= powerWeight(drawnDensity, environment_->density(toward));
    return light;
}

PathIntegrator::PathIntegrator(const ShapeGroup& root, const std::vector<std::unique_ptr<Light>>& lights,
                               const Color3& background, int longest, std::shared_ptr<const Emitters> emitters)
    : root_(root),
      lights_(lights),
      background_(background),
      textures_(renderOptions == nullptr || renderOptions->textures),
      longest_(std::min(std::max(longest, 0), kMaxRecursiveDepth)),
      visibility_(root),
      emitterTable_(emitters ? std::move(emitters) : emittersOf(root, renderOptions != nullptr && renderOptions->bumpMaps)),
      emitters_(*emitterTable_) {}

Color3 PathIntegrator::emitterLight(const Intersection& rec, const SurfaceLobes& lobes,
                                    const RaySamples& samples) const {
    Color3 color;
    if (lobes.opaque <= 0.0) return color;
    const EmitterPoint point = emitters_.sample(rec.hitPoint, samples.bounceCell(kEmitterPointDimension));
    if (!(point.density > 0.0)) return color;
    const LightPath path = lightPathTo(point.position, rec.hitPoint);
    if (!(path.distance > 0.0)) return color;
    const Vector3 toward = -path.direction;
    const double cosSurface = toward.dot(rec.normal);
    if (cosSurface <= 0.0) return color;
    const LobeValue lobe = opaqueLobesToward(rec, lobes, toward);
    if (lobe.reflected == Color3()) return color;
    if (!visibility_.sees(rec, path)) return color;
    Color3 emission = point.emission;
    if (point.material->hasTexture() && textures_)
        emission *= point.material->textureColor(point.texCoord[0], point.texCoord[1]);
    return emission * lobe.reflected *
           (cosSurface / point.density * powerWeight(point.hitDensity, lobe.density));
}

Color3 PathIntegrator::directLight(const Intersection& rec, const SurfaceLobes& lobes,
                                   const RaySamples& samples) const {
    Color3 color;
    if (lobes.opaque <= 0.0) return color;
    const Material& material = *rec.material;
    const bool glossy = lobes.glossy != Color3();
    for (std::size_t i = 0; i < lights_.size(); ++i) {
        const LightSample light = lights_[i]->sample(rec.hitPoint);
        const double share = visibility_.share(rec, light, i, samples);
        if (share == 0.0) continue;
        // The Lambertian lobe's light is the classic diffuse term; the
        // normalised Phong lobe's is the classic specular term times its
        // normalisation and the light's cosine.
        if (glossy) {
            const double perTerm = glossyPerSpecularTerm(lobes, -light.direction.dot(rec.normal));
            if (perTerm > 0.0) color += material.specularTerm(rec, light) * (perTerm * share * lobes.opaque);
        }
        color += material.diffuseTerm(rec, light) * share * lobes.opaque;
    }
    return color;
}

Color3 PathIntegrator::cameraRayColor(const Ray& ray, const Sampler& sampler) const {
    return pathColor(ray, nullptr, sampler);
}

Color3 PathIntegrator::cameraRayColor(const Ray& ray, const RayDifferential& differential,
                                      const Sampler& sampler) const {
    return pathColor(ray, &differential, sampler);
}

Color3 PathIntegrator::pathColor(const Ray& cameraRay, const RayDifferential* differential,
                                 const Sampler& sampler) const {
    Color3 radiance;
    Color3 throughput(1.0, 1.0, 1.0);
    Ray ray = cameraRay;
    // The density per solid angle with which the last bounce drew the ray,
    // 0 when the emitters or the environment could not have drawn it (the
    // camera ray, the smooth boundary's lobe, a bounce without their
    // sampling).
    double drawnDensity = 0.0;
    Point3 drawnFrom;  // the point the last bounce left
    for (int bounce = 0;; ++bounce) {
        Intersection rec;
        rec.ray = ray;
        if (bounce == 0) rec.differential = differential;
        const double t = root_.intersect(rec);
        if (t <= kRayEpsilon || rec.material == nullptr) {
            radiance += throughput * escapedLight(ray.direction, drawnDensity);
            break;
        }
        const Material& material = *rec.material;
        // The lobes work on the side the ray came from (see
        // RecursiveIntegrator::rayColor); `entering` keeps its meaning.
        if (ray.direction.dot(rec.normal) > 0.0) rec.normal = -rec.normal;

        Color3 emitted = material.emissive();
        if (material.hasTexture() && textures_) emitted *= material.textureColor(rec);
        if (drawnDensity > 0.0 && emitted != Color3()) {
            // The chance that the emitters' sampling at the ray's start drew this point.
            const double density = emitters_.density(rec.material, drawnFrom, rec.hitPoint, rec.normal, rec.entering);
            if (density > 0.0) emitted *= powerWeight(drawnDensity, density);
        }
        radiance += throughput * emitted;

        const RaySamples samples = sampler.pathRay(bounce);
        const SurfaceLobes lobes = surfaceLobes(rec);
        radiance += throughput * directLight(rec, lobes, samples);
        if (bounce >= longest_) break;
        // Not at the last bounce: no direction of the surface's follows to
        // take the complementary share.
        if (!emitters_.empty()) radiance += throughput * emitterLight(rec, lobes, samples);
        if (drawEnvironment_) radiance += throughput * environmentLight(rec, lobes, samples);

        const auto numbers = samples.bounce(kChoiceDimension);
        const Scatter next = scatterAt(rec, lobes, samples.bounceCell(kDirectionDimension), numbers.at(0));
        if (!next.followed) break;
        drawnDensity = (!emitters_.empty() || drawEnvironment_) && !next.dielectric
                           ? opaqueLobesToward(rec, lobes, next.direction).density
                           : 0.0;
        drawnFrom = rec.hitPoint;
        throughput *= next.weight;
        if (bounce + 1 >= kRouletteFrom) {
            const double survival =
                std::min(kMostSurvival, std::max(throughput[0], std::max(throughput[1], throughput[2])));
            if (!(survival > 0.0) || numbers.at(1) >= survival) break;
            throughput /= survival;
        }
        ray.setOrigin(rec.hitPoint + rec.normal * (next.transmitted ? -kRayEpsilon : kRayEpsilon));
        ray.setDirection(next.direction);
    }
    return radiance;
}
