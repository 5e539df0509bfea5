// The torus: its directive, its ray intersection through the quartic solver
// and its texture coordinates.
#include "shapes/torus.h"
#include "shapes/texture_footprint.h"

#include <algorithm>  // std::find_if, std::swap
#include <cmath>
#include <istream>

#include "lexer/report.h"
#include "math/roots.h"
#include "model/material.h"
#include "lexer/flags.h"
#include "shapes/axial_geometry.h"

namespace {

// A few Newton steps on the torus equation itself, evaluated at the point
// v + t d (v relative to the centre, d of unit length), rather than on the
// expanded quartic, whose coefficients lose digits to cancellation. A step
// is kept only while it brings the function closer to zero, so a root at a
// tangent (where the derivative vanishes) or an already exact one stays
// where it is. Fixed cost: at most four evaluations, no allocation.
double polishRoot(const Vector3& v, const Vector3& d, double R2, double r2, double t) {
    auto value = [&](double at, double* slope) {
        const Vector3 w = v + d * at;
        const double s = w.dot(w) - (R2 + r2);
        if (slope != nullptr) *slope = 4 * s * w.dot(d) + 8 * R2 * w[2] * d[2];
        return s * s - 4 * R2 * (r2 - w[2] * w[2]);
    };
    double slope = 0.0;
    double f = value(t, &slope);
    for (int step = 0; step < 4 && f != 0.0; ++step) {
        if (!(slope != 0.0) || !std::isfinite(slope)) break;
        const double next = t - f / slope;
        double nextSlope = 0.0;
        const double g = value(next, &nextSlope);
        if (!(std::fabs(g) < std::fabs(f))) break;
        t = next;
        f = g;
        slope = nextSlope;
    }
    return t;
}

}  // namespace

double Torus::intersect(Intersection& rec) const {
    // A torus without a material is not part of the scene.
    if (!linked()) return -1.0;

    const Point3 o = rec.ray.origin;
    Vector3 d = rec.ray.direction;
    if (d.dot(d) == 0) return -1.0;  // a ray without a direction meets nothing
    d.normalize();
    const double R2 = majorRadius_ * majorRadius_;
    const double r2 = minorRadius_ * minorRadius_;

    // (|p|^2 - R^2 - r^2)^2 - 4 R^2 (r^2 - p_z^2) = 0 along p = v + t d.
    const Vector3 v(center_, o);
    const double g = d.dot(v);
    const double f = v.dot(v) - (R2 + r2);
    const double coefficients[5] = {
        1.0,
        4 * g,
        2 * f + 4 * (g * g + R2 * d[2] * d[2]),
        4 * g * f + 8 * R2 * v[2] * d[2],
        f * f - 4 * R2 * (r2 - v[2] * v[2]),
    };
    double found[4] = {0, 0, 0, 0};
    const int foundCount = solveQuartic(coefficients, found);

    // The nearest root far enough ahead; roots that are not numbers are
    // dropped before sorting. Each root is polished first: the closed form
    // is off by as much as 1e-5 or more, and a shadow ray that leaves the
    // surface 0.00001 along the normal would otherwise find the surface it
    // starts on just ahead of it and shadow the torus by itself.
    double roots[4] = {0, 0, 0, 0};
    int rootCount = 0;
    for (int i = 0; i < foundCount; ++i)
        if (!std::isnan(found[i])) roots[rootCount++] = polishRoot(v, d, R2, r2, found[i]);
    if (rootCount == 0) return -1.0;
    // At most four roots: a plain insertion sort.
    for (int i = 1; i < rootCount; ++i)
        for (int j = i; j > 0 && roots[j] < roots[j - 1]; --j) std::swap(roots[j], roots[j - 1]);
    const double* nearest = std::find_if(roots, roots + rootCount, [](double t) { return t >= kMinHitDistance; });
    if (nearest == roots + rootCount) return -1.0;
    const double t = *nearest;

    // The gradient of the surface function points out of the tube.
    const Point3 p = o + d * t;
    const Vector3 w(center_, p);
    const double s = w.dot(w) - (R2 + r2);
    Vector3 normal(w[0] * s, w[1] * s, w[2] * (s + 2 * R2));
    normal.normalize();

    rec.hitPoint = p;
    rec.normal = normal;
    rec.material = material_;
    rec.entering = arrivesFromOutside(d, normal);
    if (textured_ || bumpMapped_) {
        rec.texCoord = getTexCoord(p);
        setTexFootprint(rec, rec.normal, [this](const Point3& q) { return getTexCoord(q); }, true);
    }
    if (bumpMapped_) {
        Vector3 tangentV;
        Vector3 tangentU;
        axialBumpFrame(rec.normal, tangentV, tangentU);
        material_->bumpNormal(rec.normal, tangentV, tangentU, rec, bumpScale_);
    }
    return t;
}

TexCoord2 Torus::getTexCoord(const Point3& p) const {
    const Vector3 d(center_, p);
    const double u = angleFraction(d[0], d[1]);

    // The offset from the nearest point of the tube's centre circle; on the
    // axis itself every point of that circle is equally near.
    const double axisDistance = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    Vector3 b = d;
    if (axisDistance != 0) {
        b[0] -= majorRadius_ * d[0] / axisDistance;
        b[1] -= majorRadius_ * d[1] / axisDistance;
    }
    double rho = std::sqrt(b[0] * b[0] + b[1] * b[1]);
    if (majorRadius_ > axisDistance) rho = -rho;  // the inner half of the tube

    double v;
    if (rho == 0) {
        v = b[2] > 0 ? 0.75 : 0.25;
    } else {
        v = angleFraction(rho, b[2]) - 0.5;
        if (v < 0) v += 1;
    }
    return TexCoord2(u, v);
}

std::istream& Torus::read(std::istream& in) {
    FlagSpec table[4];
    commonFlags(table);
    int flagCount = 4;
    if (parseFlags(in, table, flagCount) != 0) {
        report::error(report::here(), "Torus: flag parsing failed!");
        return in;
    }
    flagsParsed();

    readAxialFields(in, "Torus", center_, majorRadius_, minorRadius_);
    return in;
}

std::ostream& Torus::write(std::ostream& out) const {
    writeHead(out, "torus");
    return writeAxialFields(out, center_, majorRadius_, minorRadius_);
}
