/*
 * Holds the arithmetic behind setTexFootprint that does not depend on a shape's mapping, plus the
 * mapping for a triangle's plane. Moves that cannot be measured are replaced by one huge
 * footprint.
 */
#include "shapes/texture_footprint.h"

#include <cmath>

namespace {

// Wider than any texture.
constexpr double kUnbounded = 1e30;

}  // namespace

TexCoord2 planarTexCoord(const Point3& q, const Point3& p0, const Vector3& e1, const Vector3& e2,
                         const TexCoord2& uv0, const TexCoord2& uv1, const TexCoord2& uv2) {
    // Solve w = alpha * e1 + beta * e2 in the plane, as the triangle does.
    const Vector3 w(p0, q);
    const double g = e1.dot(e2);
    const double a11 = e1.dot(e1);
    const double a22 = e2.dot(e2);
    const double p1 = w.dot(e1);
    const double p2 = w.dot(e2);
    const double beta = (p2 - p1 * g / a11) / (a22 - g * g / a11);
    const double alpha = (p1 - beta * g) / a11;
    return uv0 + (uv1 - uv0) * alpha + (uv2 - uv0) * beta;
}

namespace texture_footprint_detail {

// From 0.95 to 0.05, d = -0.9 and floor(-0.4) = -1, so the move is 0.1.
double shortWay(double d) { return d - std::floor(d + 0.5); }

void setUnbounded(Intersection& rec) {
    const float far = static_cast<float>(kUnbounded);
    rec.texMoves = {far, far, far, far};
    rec.texFootprint = true;
}

// NaN fails both comparisons, so it also ends as unbounded.
bool measurable(const TexCoord2& t) { return std::fabs(t[0]) < kUnbounded && std::fabs(t[1]) < kUnbounded; }

}  // namespace texture_footprint_detail
