#include "model/ray_differential.h"

#include <cmath>

namespace {

// Farther than this along a neighbour's direction counts as never.
constexpr double kFarthest = 1e30;

bool meetPlane(const Point3& origin, const Vector3& direction, const Point3& p, const Vector3& normal, Point3& at) {
    const double along = normal.dot(direction);
    if (!(along != 0.0)) return false;
    const double t = normal.dot(Vector3(origin, p)) / along;
    if (!(t > 0.0 && t < kFarthest)) return false;
    at = origin + direction * t;
    return std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2]);
}

// The change of the refracted direction for a change of the incoming one,
// to first order (the surface flat about the hit).
Vector3 refractedNeighbour(const Vector3& neighbour, const Vector3& normal, const Vector3& incoming,
                           const Vector3& transmitted, double eta) {
    const Vector3 unit = Vector3(neighbour).normalize();
    const Vector3 towardViewer = -incoming;
    const Vector3 change = incoming - unit;  // of the direction towards the viewer
    const double cosIn = towardViewer.dot(normal);
    const double cosOut = std::fabs(transmitted.dot(normal));
    const double changeIn = change.dot(normal);
    const double changeMu = cosOut != 0.0 ? (eta - eta * eta * cosIn / cosOut) * changeIn : 0.0;
    return transmitted - change * eta + normal * changeMu;
}

}  // namespace

bool neighbourHits(const RayDifferential& differential, const Point3& p, const Vector3& normal, Point3& atX,
                   Point3& atY) {
    return meetPlane(differential.xOrigin, differential.xDirection, p, normal, atX) &&
           meetPlane(differential.yOrigin, differential.yDirection, p, normal, atY);
}

namespace {

// The neighbours leave from where they meet the surface's tangent plane at
// p, their directions turned by turn; unbounded when either misses it.
template <typename Turn>
void carriedDifferential(const RayDifferential& in, const Point3& p, const Vector3& normal, RayDifferential& out,
                         const Turn& turn) {
    Point3 atX;
    Point3 atY;
    out.unbounded = in.unbounded || !neighbourHits(in, p, normal, atX, atY);
    if (out.unbounded) return;
    out.xOrigin = atX;
    out.yOrigin = atY;
    out.xDirection = turn(in.xDirection);
    out.yDirection = turn(in.yDirection);
}

}  // namespace

void mirroredDifferential(const RayDifferential& in, const Point3& p, const Vector3& normal, RayDifferential& out) {
    carriedDifferential(in, p, normal, out, [&](const Vector3& d) { return mirrored(d, normal); });
}

void refractedDifferential(const RayDifferential& in, const Point3& p, const Vector3& normal,
                           const Vector3& incoming, const Vector3& transmitted, double eta, RayDifferential& out) {
    carriedDifferential(in, p, normal, out, [&](const Vector3& d) {
        return refractedNeighbour(d, normal, incoming, transmitted, eta);
    });
}
