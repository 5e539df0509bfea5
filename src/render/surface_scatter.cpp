#include "render/surface_scatter.h"

#include <algorithm>
#include <cmath>

#include "model/material.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double mean(const Color3& c) { return (c[0] + c[1] + c[2]) / 3.0; }

Color3 nonNegative(Color3 c) {
    for (int i = 0; i < 3; ++i) c[i] = std::max(c[i], 0.0);
    return c;
}

// The direction at polar cosine cosTheta and azimuth phi around the unit
// vector axis.
Vector3 around(const Vector3& axis, double cosTheta, double phi) {
    const OrthonormalFrame frame = frameAround(axis);
    const double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
    return frame.u * (sinTheta * std::cos(phi)) + frame.v * (sinTheta * std::sin(phi)) + axis * cosTheta;
}

// Unpolarised Fresnel reflectance at a smooth boundary, and the transmitted
// direction when there is one.
struct Boundary {
    double reflectance = 1.0;
    Vector3 transmitted;
};

Boundary boundaryAt(const Vector3& d, const Vector3& normal, bool entering, double refind) {
    Boundary b;
    const double n = refind > 0.0 ? refind : 1.0;
    const double eta = entering ? 1.0 / n : n;  // outgoing index over incoming
    const double cosI = std::min(1.0, std::max(0.0, -d.dot(normal)));
    const double sinTSquared = eta * eta * (1.0 - cosI * cosI);
    if (sinTSquared >= 1.0) return b;  // total internal reflection
    const double cosT = std::sqrt(1.0 - sinTSquared);
    const double rs = (eta * cosI - cosT) / (eta * cosI + cosT);
    const double rp = (cosI - eta * cosT) / (cosI + eta * cosT);
    b.reflectance = 0.5 * (rs * rs + rp * rp);
    b.transmitted = d * eta + normal * (eta * cosI - cosT);
    return b;
}

}  // namespace

SurfaceLobes surfaceLobes(const Intersection& rec) {
    const Material& material = *rec.material;
    SurfaceLobes lobes;
    lobes.diffuse = nonNegative(material.diffuseAt(rec));
    lobes.glossy = nonNegative(material.specular());
    lobes.exponent = std::max(material.kshine(), 0.0);
    lobes.dielectric = std::min(1.0, std::max(material.ktrans(), 0.0));
    double most = 0.0;
    for (int i = 0; i < 3; ++i) most = std::max(most, lobes.diffuse[i] + lobes.glossy[i]);
    lobes.opaque = (1.0 - lobes.dielectric) * (most > 1.0 ? 1.0 / most : 1.0);

    const double d = lobes.opaque * mean(lobes.diffuse);
    const double g = lobes.opaque * mean(lobes.glossy);
    const double t = lobes.dielectric;
    const double sum = d + g + t;
    if (sum > 0.0) {
        lobes.chooseDiffuse = d / sum;
        lobes.chooseGlossy = g / sum;
        lobes.chooseDielectric = t / sum;
    }
    return lobes;
}

double glossyPerSpecularTerm(const SurfaceLobes& lobes, double cosLight) {
    if (cosLight <= 0.0) return 0.0;
    return 0.5 * (lobes.exponent + 2.0) * cosLight;
}

Scatter scatterAt(const Intersection& rec, const SurfaceLobes& lobes, const SamplePoint2& cell, double choice) {
    Scatter s;
    const Vector3& normal = rec.normal;
    const Vector3& d = rec.ray.direction;
    if (choice < lobes.chooseDiffuse) {
        // Cosine-weighted: albedo times cosine over pi, over the chance
        // cosine over pi, leaves the albedo.
        const SamplePoint2 disc = squareToDisc(cell);
        const double z = std::sqrt(std::max(0.0, 1.0 - disc.x * disc.x - disc.y * disc.y));
        const OrthonormalFrame frame = frameAround(normal);
        s.direction = frame.u * disc.x + frame.v * disc.y + normal * z;
        s.weight = lobes.diffuse * (lobes.opaque / lobes.chooseDiffuse);
        s.followed = z > 0.0;
        return s;
    }
    if (choice < lobes.chooseDiffuse + lobes.chooseGlossy) {
        // Around the mirrored ray with the density (n + 1) / 2pi cos^n; the
        // lobe is (n + 2) / 2pi cos^n, so the factor is (n + 2) / (n + 1)
        // times the cosine with the normal. Directions below the surface
        // return nothing.
        const double n = lobes.exponent;
        const double cosAlpha = std::pow(1.0 - cell.x, 1.0 / (n + 1.0));
        s.direction = around(mirrored(d, normal), cosAlpha, 2.0 * kPi * cell.y);
        const double cosTheta = s.direction.dot(normal);
        if (cosTheta <= 0.0) return s;
        s.weight = lobes.glossy * (lobes.opaque * (n + 2.0) / (n + 1.0) * cosTheta / lobes.chooseGlossy);
        s.followed = true;
        return s;
    }
    if (lobes.chooseDielectric <= 0.0) return s;
    // Reflected with the Fresnel chance, else transmitted: each carries the
    // transparency over the chance of the lobe.
    const double u = (choice - lobes.chooseDiffuse - lobes.chooseGlossy) / lobes.chooseDielectric;
    const Boundary b = boundaryAt(d, normal, rec.entering, rec.material->refind());
    s.transmitted = u >= b.reflectance;
    s.direction = s.transmitted ? b.transmitted : mirrored(d, normal);
    s.dielectric = true;
    const double w = lobes.dielectric / lobes.chooseDielectric;
    s.weight = Color3(w, w, w);
    s.followed = true;
    return s;
}

LobeValue opaqueLobesToward(const Intersection& rec, const SurfaceLobes& lobes, const Vector3& direction) {
    LobeValue v;
    const double cosTheta = direction.dot(rec.normal);
    if (cosTheta <= 0.0 || lobes.opaque <= 0.0) return v;
    v.reflected = lobes.diffuse * (lobes.opaque / kPi);
    v.density = lobes.chooseDiffuse * cosTheta / kPi;
    if (lobes.chooseGlossy > 0.0) {
        const double cosAlpha = direction.dot(mirrored(rec.ray.direction, rec.normal));
        if (cosAlpha > 0.0) {
            const double n = lobes.exponent;
            const double lobe = std::pow(cosAlpha, n) / (2.0 * kPi);
            v.reflected += lobes.glossy * (lobes.opaque * (n + 2.0) * lobe);
            v.density += lobes.chooseGlossy * (n + 1.0) * lobe;
        }
    }
    return v;
}
