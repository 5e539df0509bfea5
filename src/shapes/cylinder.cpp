// The cylinder: its directive and its ray intersection with the optional end
// disks.
#include "shapes/cylinder.h"
#include "shapes/texture_footprint.h"

#include <istream>

#include "lexer/report.h"
#include "model/material.h"
#include "lexer/flags.h"

namespace {

// Squared distance of p from the vertical axis through c.
double radialSquare(const Point3& p, const Point3& c) {
    const double dx = p[0] - c[0];
    const double dy = p[1] - c[1];
    return dx * dx + dy * dy;
}

}  // namespace

double Cylinder::intersect(Intersection& rec) const {
    // A cylinder without a material is not part of the scene.
    if (!linked()) return -1.0;

    const Point3 o = rec.ray.origin;
    Vector3 d = rec.ray.direction;
    if (d.dot(d) == 0) return -1.0;  // a ray without a direction meets nothing
    d.normalize();
    const Point3& c = center_;
    const double r = radius_;
    const double h = height_;

    // The infinite wall: (x - cx)^2 + (y - cy)^2 = r^2.
    const double ox = o[0] - c[0];
    const double oy = o[1] - c[1];
    const double a = d[0] * d[0] + d[1] * d[1];
    const double b = 2 * (ox * d[0] + oy * d[1]);
    const double c0 = ox * ox + oy * oy - r * r;
    double roots[2] = {0, 0};
    const int rootCount = ascendingRoots(a, b, c0, roots);

    // The end disks; a ray parallel to them meets neither.
    double capT = -1.0;
    Vector3 capNormal;
    if (caps_ && d[2] != 0) {
        const double tb = (c[2] - o[2]) / d[2];
        if (tb >= kMinHitDistance && radialSquare(o + d * tb, c) < r * r) {
            capT = tb;
            capNormal = Vector3(0, 0, -1);
        }
        const double tt = (c[2] + h - o[2]) / d[2];
        if (tt >= kMinHitDistance && (capT < 0 || tt < tb) && radialSquare(o + d * tt, c) < r * r) {
            capT = tt;
            capNormal = Vector3(0, 0, 1);
        }
    }

    // The wall between the base and the top; a disk at the same distance wins.
    for (int i = 0; i < rootCount; ++i) {
        const double t = roots[i];
        if (!(t >= kMinHitDistance)) continue;
        const Point3 p = o + d * t;
        if (withinHeight(p[2] - c[2], h) && (capT < 0 || capT > t)) {
            Vector3 normal(p[0] - c[0], p[1] - c[1], 0);
            normal.normalize();
            fillHit(rec, p, d, normal);
            return t;
        }
    }

    if (capT >= kMinHitDistance) {
        fillHit(rec, o + d * capT, d, capNormal);
        return capT;
    }
    return -1.0;
}

void Cylinder::fillHit(Intersection& rec, const Point3& p, const Vector3& d, const Vector3& normal) const {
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
}

std::istream& Cylinder::read(std::istream& in) {
    FlagSpec table[5];
    commonFlags(table);
    table[4] = {"-c", FLAG_BOOL, false, sizeof(bool), &caps_};
    int flagCount = 5;
    if (parseFlags(in, table, flagCount) != 0) {
        report::error(report::here(), "Cylinder: flag parsing failed!");
        return in;
    }
    flagsParsed();

    readAxialFields(in, "Cylinder", center_, radius_, height_);
    return in;
}

std::ostream& Cylinder::write(std::ostream& out) const {
    writeHead(out, "cylinder", true, caps_ ? " -c" : "");
    return writeAxialFields(out, center_, radius_, height_);
}
