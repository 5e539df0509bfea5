#include "render/emitters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>

#include "math/matrix.h"
#include "model/material.h"
#include "model/shape.h"
#include "model/shape_group.h"
#include "scene/group.h"
#include "scene/instance.h"
#include "shapes/sphere.h"
#include "shapes/triangle.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double power(const Color3& c) { return (c[0] + c[1] + c[2]) / 3.0; }

// Whether the material's emission may be sampled: it emits, with no
// negative channel, and no texture filters it.
bool samplable(const Material& material) {
    const Color3& e = material.emissive();
    return e[0] >= 0.0 && e[1] >= 0.0 && e[2] >= 0.0 && power(e) > 0.0 && !material.hasTexture();
}

bool emits(const Material& material) {
    const Color3& e = material.emissive();
    return e[0] != 0.0 || e[1] != 0.0 || e[2] != 0.0;
}

// The one scale of a transform that keeps spheres spheres, or 0 for any
// other (a stretch or a shear).
double similarityScale(const Matrix& m) {
    Vector3 axis[3];
    for (int c = 0; c < 3; ++c) axis[c] = Vector3(m(0, c), m(1, c), m(2, c));
    const double s0 = axis[0].dot(axis[0]);
    if (!(s0 > 0.0) || !std::isfinite(s0)) return 0.0;
    constexpr double kTolerance = 1e-9;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(axis[i].dot(axis[i]) - s0) > kTolerance * s0) return 0.0;
        if (std::fabs(axis[i].dot(axis[(i + 1) % 3])) > kTolerance * s0) return 0.0;
    }
    if (m(3, 0) != 0.0 || m(3, 1) != 0.0 || m(3, 2) != 0.0 || m(3, 3) != 1.0) return 0.0;
    return std::sqrt(s0);
}

struct Gathering {
    std::vector<Emitters::Emitter> emitters;
    std::vector<const Material*> refused;  // emissive materials of surfaces not sampled
    bool overflow = false;

    void add(const Emitters::Emitter& e) {
        if (emitters.size() >= Emitters::kMostEmitters) {
            overflow = true;
            return;
        }
        emitters.push_back(e);
    }

    // The link step bounds the depth of groups and instances, and so this
    // recursion.
    void visit(const ShapeGroup& node, const Matrix& toWorld) {
        if (const auto* group = dynamic_cast<const Group*>(&node)) {
            const Matrix inner = toWorld * group->transform();
            for (const auto& child : group->children()) visit(*child, inner);
            return;
        }
        if (const auto* instance = dynamic_cast<const Instance*>(&node)) {
            if (instance->group() != nullptr) visit(*instance->group(), toWorld);
            return;
        }
        const auto* shape = dynamic_cast<const Shape*>(&node);
        if (shape == nullptr || shape->material() == nullptr || !emits(*shape->material())) return;
        const Material* material = shape->material();
        if (samplable(*material)) {
            if (const Sphere* sphere = Sphere::of(node)) {
                const double scale = similarityScale(toWorld);
                if (scale > 0.0 && sphere->radius() > 0.0) {
                    add(Emitters::Emitter{Emitters::Kind::kSphere, material, toWorld.transformPoint(sphere->center()),
                                          Vector3(), Vector3(), sphere->radius() * scale});
                    return;
                }
            } else if (typeid(node) == typeid(Triangle)) {
                const auto& triangle = static_cast<const Triangle&>(node);
                const Point3 a = toWorld.transformPoint(triangle.vertex(0));
                const Vector3 b(a, toWorld.transformPoint(triangle.vertex(1)));
                const Vector3 c(a, toWorld.transformPoint(triangle.vertex(2)));
                if (b.cross(c).length() > 0.0) add(Emitters::Emitter{Emitters::Kind::kTriangle, material, a, b, c, 0.0});
                return;  // a triangle without area emits nothing anyone sees
            }
        }
        refused.push_back(material);
    }
};

double area(const Emitters::Emitter& e) {
    if (e.kind == Emitters::Kind::kSphere) return 4.0 * kPi * e.radius * e.radius;
    return 0.5 * e.b.cross(e.c).length();
}

}  // namespace

Emitters::Emitters(const ShapeGroup& root) {
    Gathering gathering;
    gathering.visit(root, Matrix::identity());
    if (gathering.overflow) return;
    const std::less<const Material*> before;
    std::sort(gathering.refused.begin(), gathering.refused.end(), before);
    // Each material's surfaces, counted by kind, to refuse those on both
    // kinds or on too many spheres.
    std::vector<Sampled> kinds;
    for (const Emitter& e : gathering.emitters) {
        if (std::binary_search(gathering.refused.begin(), gathering.refused.end(), e.material, before)) continue;
        const double p = power(e.material->emissive()) * area(e);
        if (!(p > 0.0) || !std::isfinite(total_ + p)) continue;
        total_ += p;
        emitters_.push_back(e);
        cumulative_.push_back(total_);
        kinds.push_back(Sampled{e.material, 0.0, 0.0, {}, e.kind == Kind::kSphere ? std::size_t{1} : 0});
    }
    std::sort(kinds.begin(), kinds.end(), [&](const Sampled& x, const Sampled& y) { return before(x.material, y.material); });
    for (std::size_t k = 0; k < kinds.size();) {
        std::size_t spheres = 0, end = k;
        for (; end < kinds.size() && kinds[end].material == kinds[k].material; ++end) spheres += kinds[end].sphereCount;
        const std::size_t count = end - k;
        if (spheres == 0 || (spheres == count && spheres <= kMostSpheres)) {
            const double emission = power(kinds[k].material->emissive());
            sampled_.push_back(Sampled{kinds[k].material, emission / total_, emission / total_, {}, 0});
        }
        k = end;
    }
    // The refused materials' emitters leave; the powers are summed again.
    std::vector<Emitter> kept;
    std::vector<double> sums;
    double total = 0.0;
    for (const Emitter& e : emitters_) {
        const auto at = std::lower_bound(sampled_.begin(), sampled_.end(), e.material,
                                         [&](const Sampled& x, const Material* m) { return before(x.material, m); });
        if (at == sampled_.end() || at->material != e.material) continue;
        Sampled* const entry = &*at;
        total += power(e.material->emissive()) * area(e);
        if (e.kind == Kind::kSphere) entry->spheres[entry->sphereCount++] = kept.size();
        kept.push_back(e);
        sums.push_back(total);
    }
    emitters_ = std::move(kept);
    cumulative_ = std::move(sums);
    if (emitters_.empty()) {
        sampled_.clear();
        return;
    }
    total_ = total;
    for (Sampled& entry : sampled_) entry.areaDensity = entry.chance = power(entry.material->emissive()) / total_;
}

const Emitters::Sampled* Emitters::find(const Material* material) const {
    const auto at = std::lower_bound(sampled_.begin(), sampled_.end(), material, [](const Sampled& x, const Material* m) {
        return std::less<const Material*>()(x.material, m);
    });
    return at != sampled_.end() && at->material == material ? &*at : nullptr;
}

namespace {

// The solid angle of the cone a sphere of radius r at distance d fills, over
// 2 pi: 1 - cos of its half angle, without the cancellation of a small cone.
double coneShare(double r, double d) {
    const double sine2 = r * r / (d * d);
    return sine2 / (1.0 + std::sqrt(std::max(0.0, 1.0 - sine2)));
}

}  // namespace

double Emitters::sphereDensity(std::size_t i, const Point3& from) const {
    const Emitter& e = emitters_[i];
    const double d = Vector3(from, e.a).length();
    if (!(d > e.radius)) return 0.0;
    const double chance = power(e.material->emissive()) * area(e) / total_;
    return chance / (2.0 * kPi * coneShare(e.radius, d));
}

double Emitters::density(const Material* material, const Point3& from, const Point3& hit,
                         const Vector3& normal) const {
    const Sampled* entry = find(material);
    if (entry == nullptr) return 0.0;
    if (entry->sphereCount == 0) {
        const Vector3 way(from, hit);
        const double d2 = way.dot(way);
        const double cosine = std::fabs(way.dot(normal)) / std::sqrt(d2);
        return cosine > 0.0 ? entry->areaDensity * d2 / cosine : 0.0;
    }
    // The sphere whose surface the hit lies closest to.
    std::size_t best = entry->spheres[0];
    double bestGap = -1.0;
    for (std::size_t k = 0; k < entry->sphereCount; ++k) {
        const Emitter& e = emitters_[entry->spheres[k]];
        const double gap = std::fabs(Vector3(e.a, hit).length() - e.radius) / e.radius;
        if (bestGap < 0.0 || gap < bestGap) {
            bestGap = gap;
            best = entry->spheres[k];
        }
    }
    return sphereDensity(best, from);
}

EmitterPoint Emitters::sample(const Point3& from, double choice, const SamplePoint2& cell) const {
    const double target = choice * cumulative_.back();
    const std::size_t i = std::min<std::size_t>(
        static_cast<std::size_t>(std::upper_bound(cumulative_.begin(), cumulative_.end(), target) - cumulative_.begin()),
        emitters_.size() - 1);
    const Emitter& e = emitters_[i];
    EmitterPoint p;
    p.emission = e.material->emissive();
    if (e.kind == Kind::kSphere) {
        Vector3 axis(from, e.a);
        const double d = axis.length();
        if (!(d > e.radius)) return p;
        axis = axis / d;
        // cos theta = 1 - u (1 - cos of the half angle), uniform in the cone.
        const double oneMinusCos = cell.x * coneShare(e.radius, d);
        const double cosTheta = 1.0 - oneMinusCos;
        const double sinTheta = std::sqrt(std::max(0.0, oneMinusCos * (2.0 - oneMinusCos)));
        const double phi = 2.0 * kPi * cell.y;
        const OrthonormalFrame frame = frameAround(axis);
        const Vector3 direction =
            frame.u * (sinTheta * std::cos(phi)) + frame.v * (sinTheta * std::sin(phi)) + axis * cosTheta;
        // The nearer crossing of the sphere along the direction.
        const double t = d * cosTheta - std::sqrt(std::max(0.0, e.radius * e.radius - d * d * sinTheta * sinTheta));
        p.position = from + direction * t;
        p.normal = Vector3(e.a, p.position) / e.radius;
        p.density = sphereDensity(i, from);
        return p;
    }
    const double root = std::sqrt(cell.x);
    const double u = 1.0 - root;
    const double v = cell.y * root;
    p.position = e.a + e.b * (1.0 - u - v) + e.c * v;
    p.normal = e.b.cross(e.c);
    p.normal.normalize();
    p.density = density(e.material, from, p.position, p.normal);
    return p;
}
