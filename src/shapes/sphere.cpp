// Sphere reading, writing, ray intersection, texture mapping and bump frame.
#include "shapes/sphere.h"
#include "shapes/texture_footprint.h"

#include <algorithm>
#include <cmath>
#include <istream>

#include "lexer/report.h"
#include "math/constants.h"
#include "model/material.h"
#include "lexer/flags.h"
#include "lexer/tokens.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

// acos of a value that rounding may have pushed just outside [-1, 1].
double clampedAcos(double x) { return std::acos(std::clamp(x, -1.0, 1.0)); }

}  // namespace

// A failed flag parse returns before center_ or radius_ is read, so both keep their earlier
// values.
std::istream& Sphere::read(std::istream& in) {
    FlagSpec table[4];
    commonFlags(table);
    int flagCount = 4;
    if (parseFlags(in, table, flagCount) < 0) {
        report::error(report::here(), "Sphere: flag parsing failed!");
        return in;
    }
    flagsParsed();

    in >> center_;
    radius_ = readDouble(in);
    if (in.fail()) report::error(report::here(), "Sphere: unknown stream error");
    return in;
}

std::ostream& Sphere::write(std::ostream& out) const {
    writeHead(out, "sphere");
    out << "  " << center_ << '\n';
    out << "  " << radius_ << '\n';
    return out;
}

// For a unit sphere at the origin, a ray from (0, 0, -3) along +z has t = 2 and normal (0, 0, -1),
// which already faces it, so entering is true. From (0, 0, 0) the hit is at t = 1, and the normal
// (0, 0, 1) is turned round with entering false.
void Sphere::fillHit(const Point3& center, const Material* material, double t, Intersection& rec) {
    const Point3& o = rec.ray.origin;
    const Vector3& d = rec.ray.direction;
    rec.hitPoint = o + d * t;
    rec.normal = Vector3(center, rec.hitPoint).normalize();
    if (d.dot(rec.normal) > 0) {
        rec.normal = -rec.normal;
        rec.entering = false;
    } else {
        rec.entering = true;
    }
    rec.material = material;
}

double Sphere::intersect(Intersection& rec) const {
    if (!linked()) return -1;  // an unlinked shape is an empty node

    const Point3& o = rec.ray.origin;
    const Vector3& d = rec.ray.direction;
    const double centre[3] = {center_[0], center_[1], center_[2]};
    const double origin[3] = {o[0], o[1], o[2]};
    const double direction[3] = {d[0], d[1], d[2]};
    const double t = nearestRoot(centre, radius_, origin, direction, squaredLength(direction));
    if (t < 0) return -1;

    fillHit(center_, material_, t, rec);

    if (textured_ || bumpMapped_) {
        rec.texCoord = texCoordAt(rec.hitPoint);
        // Runs before the bump step, so the tangent plane is that of the smooth sphere.
        setTexFootprint(rec, rec.normal, [this](const Point3& q) { return texCoordAt(q); }, true);
    }

    if (bumpMapped_) {
        const Vector3 outward = Vector3(center_, rec.hitPoint).normalize();
        const Point3 pole = center_ + Vector3(0, 0, radius_);
        Vector3 tangentV(rec.hitPoint, pole);
        // At the +z pole the chord has no direction, so the bump step is skipped there.
        if (tangentV.length() != 0) {
            tangentV.normalize();
            // Takes out the part along the normal. At (1, 0, 0) on a unit sphere about the origin,
            // the chord (-1, 0, 1) ends up as (0, 0, 1).
            tangentV -= outward * tangentV.dot(outward);
            tangentV.normalize();
            const Vector3 tangentU = tangentV.cross(rec.normal);
            material_->bumpNormal(rec.normal, tangentV, tangentU, rec, bumpScale_);
        }
    }
    return t;
}

double Sphere::occluderDistance(Intersection& rec, double, double) const {
    if (!linked()) return -1;
    if (bumpMapped_) return intersect(rec);
    const Point3& o = rec.ray.origin;
    const Vector3& d = rec.ray.direction;
    const double centre[3] = {center_[0], center_[1], center_[2]};
    const double origin[3] = {o[0], o[1], o[2]};
    const double direction[3] = {d[0], d[1], d[2]};
    // The quick refusal holds for unit directions, which shadow rays have.
    const double dd = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
    // surelyMissed takes |d| as 1, so a shorter direction could turn a hit into a miss. With d =
    // (0, 0, 0.1) from (0, 0, -3) towards a unit sphere at the origin, its test gives 0.09 - 8 <
    // 0, yet the ray hits at t = 20.
    if (std::fabs(dd - 1.0) < 1e-12 && surelyMissed(centre, radius_, origin, direction)) return -1;
    const double t = nearestRoot(centre, radius_, origin, direction, squaredLength(direction));
    if (t < 0) return -1;
    // The hit point as fillHit computes it; on the centre its normal is zero.
    if (o[0] + d[0] * t == centre[0] && o[1] + d[1] * t == centre[1] && o[2] + d[2] * t == centre[2])
        return intersect(rec);
    return t;
}

// Normalising first lets the footprint pass tangent-plane points that lie off the sphere.
TexCoord2 Sphere::texCoordAt(const Point3& surfacePoint) const {
    const Vector3 p = Vector3(center_, surfacePoint).normalize();
    const double x = p[0], y = p[1], z = p[2];

    const double phi = z != 0 ? clampedAcos(-z) : kHalfPi;
    const double v = phi / kPi;
    double u;
    // sin(phi) is zero at a pole and u has no meaning there, so a fixed u avoids the division.
    if (phi == 0 || phi == kPi) {
        u = 0.5;
    } else {
        const double a = clampedAcos(y / std::sin(phi));
        // acos covers only half a turn, and the sign of x picks the half: (-1, 0, 0) gives u =
        // 0.25 and (1, 0, 0) gives 0.75.
        const double theta = x <= 0 ? a : kTwoPi - a;
        u = theta / kTwoPi;
    }
    return TexCoord2(u, v);
}
