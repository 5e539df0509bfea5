// The infinite plane: its directive, its ray intersection, its texture
// coordinates and bump frame.
#include "shapes/plane.h"
#include "shapes/texture_footprint.h"

#include <algorithm>
#include <cmath>
#include <istream>

#include "lexer/flags.h"
#include "lexer/report.h"
#include "math/constants.h"
#include "model/material.h"
#include "shapes/axial_geometry.h"

void Plane::makeFrame() {
    unitNormal_ = Vector3();
    axisU_ = Vector3();
    axisV_ = Vector3();
    // Scaled by its largest component first, so that a normal of huge or
    // tiny components still has a length.
    const double largest = std::max({std::fabs(normal_[0]), std::fabs(normal_[1]), std::fabs(normal_[2])});
    if (!(largest > 0.0) || !std::isfinite(largest)) return;
    unitNormal_ = normal_ / largest;
    unitNormal_.normalize();

    const Vector3& n = unitNormal_;
    const bool floorLike = std::fabs(n[1]) >= std::fabs(n[0]) && std::fabs(n[1]) >= std::fabs(n[2]);
    const Vector3 reference = floorLike ? Vector3(0, 0, -1) : Vector3(0, 1, 0);
    axisU_ = reference.cross(n);
    axisU_.normalize();
    axisV_ = n.cross(axisU_);
}

std::istream& Plane::read(std::istream& in) {
    FlagSpec table[4];
    commonFlags(table);
    int flagCount = 4;
    if (parseFlags(in, table, flagCount) < 0) {
        report::error(report::here(), "Plane: flag parsing failed!");
        return in;
    }
    flagsParsed();

    in >> point_ >> normal_;
    if (in.fail()) {
        report::error(report::here(), "Plane: unknown stream error");
        return in;
    }
    makeFrame();
    // The stream stays good: the rest of the scene is read, and the plane
    // is never hit.
    if (!withinLargestMagnitude(point_[0]) || !withinLargestMagnitude(point_[1]) ||
        !withinLargestMagnitude(point_[2])) {
        // Every hit would lie further out, where no ray from it is finite.
        report::error(report::here(), "Plane: point ", point_, ": a coordinate may be at most ", kLargestMagnitude,
                      " in size; the plane is left out");
        refuse();
    } else if (unitNormal_.dot(unitNormal_) == 0.0)
        report::error(report::here(),
                      "Plane: zero normal: the three numbers after the point give the direction the plane faces");
    return in;
}

std::ostream& Plane::write(std::ostream& out) const {
    writeHead(out, "plane");
    out << "  " << point_ << '\n';
    out << "  " << normal_ << '\n';
    return out;
}

double Plane::distance(const Ray& ray, Vector3& d) const {
    const Point3& o = ray.origin;
    d = ray.direction;
    if (d.dot(d) == 0.0) return -1.0;  // a ray without a direction meets nothing
    d.normalize();
    const double dn = d.dot(unitNormal_);
    // Parallel to the plane, and every ray when the normal is zero.
    if (!(dn != 0.0)) return -1.0;
    const double t = Vector3(o, point_).dot(unitNormal_) / dn;
    if (!(t >= kMinHitDistance) || !std::isfinite(t)) return -1.0;
    return t;
}

double Plane::occluderDistance(Intersection& rec, double, double) const {
    if (!linked()) return -1.0;
    if (bumpMapped_) return intersect(rec);  // its bump frame may report
    Vector3 d;
    return distance(rec.ray, d);
}

double Plane::intersect(Intersection& rec) const {
    if (!linked()) return -1.0;  // an unlinked shape is an empty node

    const Point3& o = rec.ray.origin;
    Vector3 d;
    const double t = distance(rec.ray, d);
    if (t < 0.0) return -1.0;

    rec.hitPoint = o + d * t;
    rec.normal = unitNormal_;
    rec.material = material_;
    rec.entering = arrivesFromOutside(d, unitNormal_);
    if (textured_ || bumpMapped_) {
        const Vector3 offset(point_, rec.hitPoint);
        rec.texCoord = TexCoord2(offset.dot(axisU_), offset.dot(axisV_));
        setTexFootprint(rec, unitNormal_, [this](const Point3& q) {
            const Vector3 along(point_, q);
            return TexCoord2(along.dot(axisU_), along.dot(axisV_));
        });
    }
    if (bumpMapped_) material_->bumpNormal(rec.normal, axisV_, axisU_, rec, bumpScale_);
    return t;
}
