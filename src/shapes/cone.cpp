// The cone: its directive and its ray intersection with the optional base
// disk.
#include "shapes/cone.h"
#include "shapes/texture_footprint.h"

#include <istream>

#include "lexer/report.h"
#include "model/material.h"
#include "lexer/flags.h"

double Cone::intersect(Intersection& rec) const {
    // A cone without a material is not part of the scene.
    if (!linked()) return -1.0;

    const Point3 o = rec.ray.origin;
    Vector3 d = rec.ray.direction;
    if (d.dot(d) == 0) return -1.0;  // a ray without a direction meets nothing
    d.normalize();
    const Point3& c = center_;
    const double r = radius_;
    const double h = height_;
    const double k2 = (r / h) * (r / h);

    // The double cone (x - cx)^2 + (y - cy)^2 = k^2 (z - cz - h)^2 with its
    // apex at the top of the shape.
    const double ox = o[0] - c[0];
    const double oy = o[1] - c[1];
    const double oz = o[2] - c[2] - h;
    const double a = d[0] * d[0] + d[1] * d[1] - k2 * d[2] * d[2];
    const double b = 2 * (ox * d[0] + oy * d[1] - k2 * oz * d[2]);
    const double c0 = ox * ox + oy * oy - k2 * oz * oz;
    double roots[2] = {0, 0};
    const int rootCount = ascendingRoots(a, b, c0, roots);
    if (rootCount == 0) return -1.0;

    // The base disk; there is none at the apex.
    double capT = -1.0;
    if (caps_ && d[2] != 0) {
        const double tb = (c[2] - o[2]) / d[2];
        if (tb >= kMinHitDistance) {
            const Point3 p = o + d * tb;
            const double px = p[0] - c[0];
            const double py = p[1] - c[1];
            if (px * px + py * py < r * r) capT = tb;
        }
    }

    // The lower nappe between the base and the apex; the height test also
    // removes the nappe above the apex. A disk at the same distance wins.
    for (int i = 0; i < rootCount; ++i) {
        const double t = roots[i];
        if (!(t >= kMinHitDistance)) continue;
        const Point3 p = o + d * t;
        if (withinHeight(p[2] - c[2], h) && (capT < 0 || capT > t)) {
            Vector3 normal(p[0] - c[0], p[1] - c[1], -k2 * (p[2] - c[2]) + r * r / h);
            normal.normalize();
            fillHit(rec, p, d, normal, false);
            return t;
        }
    }

    if (capT >= kMinHitDistance) {
        fillHit(rec, o + d * capT, d, Vector3(0, 0, -1), true);
        return capT;
    }
    return -1.0;
}

void Cone::fillHit(Intersection& rec, const Point3& p, const Vector3& d, const Vector3& normal, bool onBase) const {
    rec.hitPoint = p;
    rec.normal = normal;
    rec.material = material_;
    rec.entering = arrivesFromOutside(d, normal);
    if (textured_ || bumpMapped_) {
        rec.texCoord = getTexCoord(p);
        setTexFootprint(rec, rec.normal, [this](const Point3& q) { return getTexCoord(q); }, true);
    }
    if (bumpMapped_) {
        Vector3 tangentV(0, 1, 0);
        Vector3 tangentU(1, 0, 0);
        if (!onBase) axialBumpFrame(rec.normal, tangentV, tangentU);
        material_->bumpNormal(rec.normal, tangentV, tangentU, rec, bumpScale_);
    }
}

std::istream& Cone::read(std::istream& in) {
    // Table order -n -m -t -c -u: the common entries with -c before -u.
    FlagSpec table[5];
    commonFlags(table);
    table[4] = table[3];
    table[3] = {"-c", FLAG_BOOL, false, sizeof(bool), &caps_};
    int flagCount = 5;
    if (parseFlags(in, table, flagCount) != 0) {
        report::error(report::here(), "Cone: flag parsing failed!");
        return in;
    }
    flagsParsed();

    readAxialFields(in, "Cone", center_, radius_, height_);
    return in;
}

std::ostream& Cone::write(std::ostream& out) const {
    writeHead(out, "cone", true, caps_ ? " -c" : "");
    return writeAxialFields(out, center_, radius_, height_);
}
