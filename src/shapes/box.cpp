// Box reading, writing, ray intersection against its six faces, face
// texture mapping and bump frame.
#include "shapes/box.h"
#include "shapes/texture_footprint.h"

#include <cmath>
#include <istream>

#include "lexer/report.h"
#include "math/constants.h"
#include "math/slab.h"
#include "model/material.h"
#include "lexer/flags.h"

namespace {

// Serves both as the least hit distance and as the tolerance for matching a point to a face.
constexpr double kEpsilon = 0.00001;

// A computed hit point rarely lands exactly on its face's plane, so an exact comparison would miss
// it.
bool near(double a, double b) { return std::fabs(a - b) <= kEpsilon; }

// Position of x within [lo, lo + extent] as a fraction; a flat extent gives 0
// instead of a division by zero.
double fraction(double x, double lo, double extent) { return extent != 0 ? (x - lo) / extent : 0.0; }

}  // namespace

std::istream& Box::read(std::istream& in) {
    FlagSpec table[4];
    commonFlags(table);
    int flagCount = 4;
    if (parseFlags(in, table, flagCount) < 0) {
        report::error(report::here(), "Box: flag parsing failed!");
        return in;
    }
    flagsParsed();

    in >> center_;
    in >> size_;
    for (int i = 0; i < 3; ++i) size_[i] = std::fabs(size_[i]);
    if (in.fail()) {
        report::error(report::here(), "Box: unknown stream error");
        return in;
    }
    // The stream stays good; a box whose faces lie where no ray from them is
    // finite is left out.
    const auto within = [](const Tuple<double, 3>& t) {
        return withinLargestMagnitude(t[0]) && withinLargestMagnitude(t[1]) && withinLargestMagnitude(t[2]);
    };
    if (!within(center_)) {
        report::error(report::here(), "Box: centre ", center_, ": a coordinate may be at most ", kLargestMagnitude,
                      " in size; the box is left out");
        refuse();
    } else if (!within(size_)) {
        report::error(report::here(), "Box: size ", size_, ": an edge length may be at most ", kLargestMagnitude,
                      "; the box is left out");
        refuse();
    }
    return in;
}

std::ostream& Box::write(std::ostream& out) const {
    writeHead(out, "box");
    out << "  " << center_ << '\n';
    out << "  " << size_ << '\n';
    return out;
}

double Box::nearestFace(const double o[3], const double d[3], int& face) const {
    face = -1;
    double lo[3];
    double hi[3];
    for (int j = 0; j < 3; ++j) {
        lo[j] = center_[j] - size_[j] / 2;
        hi[j] = center_[j] + size_[j] / 2;
        // o + d t moves no nearer to the slab for t > 0 (rounding keeps the
        // order), and every face needs a hit strictly inside it on this axis
        // or at a positive distance on it.
        if ((o[j] < lo[j] && !(d[j] > 0)) || (o[j] > hi[j] && !(d[j] < 0))) return -1;
    }
    double best = -1;
    // Faces in the fixed order +x, -x, +y, -y, +z, -z; on equal distance the
    // face tested first is kept. Each distance is that of the face's plane,
    // (point - o) . n / d . n, summed from 0 as Vector3::dot sums.
    for (int f = 0; f < 6; ++f) {
        const int axis = f / 2;
        const double sign = f % 2 == 0 ? 1.0 : -1.0;
        double n[3] = {0.0, 0.0, 0.0};
        n[axis] = sign;
        double point[3] = {center_[0], center_[1], center_[2]};
        point[axis] = sign > 0 ? hi[axis] : lo[axis];
        double dn = 0.0;
        for (int j = 0; j < 3; ++j) dn += d[j] * n[j];
        double t = -1;
        if (dn != 0) {
            double wn = 0.0;
            for (int j = 0; j < 3; ++j) wn += (point[j] - o[j]) * n[j];
            t = wn / dn;
        }
        const bool farEnough = f == 0 ? t > kEpsilon : t >= kEpsilon;
        if (!farEnough || !(best == -1 || t < best)) continue;

        bool inside = true;
        for (int j = 0; j < 3; ++j) {
            if (j == axis) continue;
            const double p = o[j] + d[j] * t;
            // Strict: a ray exactly through an edge or a corner hits no face there.
            if (!(lo[j] < p && p < hi[j])) inside = false;
        }
        if (!inside) continue;
        best = t;
        face = f;
    }
    return best;
}

double Box::occluderDistance(Intersection& rec, double, double) const {
    if (!linked()) return -1;
    if (bumpMapped_) return intersect(rec);
    const Point3& origin = rec.ray.origin;
    const Vector3& direction = rec.ray.direction;
    const double o[3] = {origin[0], origin[1], origin[2]};
    double d[3] = {direction[0], direction[1], direction[2]};
    // intersect's copy of the ray normalises the direction; one of unit
    // length to the last bit (a shadow ray's) stays as it is.
    if (direction.dot(direction) != 1.0) {
        const Ray ray(rec.ray);
        for (int j = 0; j < 3; ++j) d[j] = ray.direction[j];
    }
    // A ray that leaves a slab (nearestFace's first refusal), or that misses
    // the whole box, meets none of its faces.
    double lo[3];
    double hi[3];
    for (int j = 0; j < 3; ++j) {
        lo[j] = center_[j] - size_[j] / 2;
        hi[j] = center_[j] + size_[j] / 2;
        if ((o[j] < lo[j] && !(d[j] > 0)) || (o[j] > hi[j] && !(d[j] < 0))) return -1;
    }
    if (!slabMayMeet(o, d, lo, hi, 0.0, HUGE_VAL)) return -1;
    int face;
    const double t = nearestFace(o, d, face);
    return t >= kEpsilon ? t : -1;
}

double Box::intersect(Intersection& rec) const {
    if (!linked()) return -1;  // an unlinked shape is an empty node

    const Ray ray(rec.ray);  // copying normalises the direction
    const Point3& o = ray.origin;
    const Vector3& d = ray.direction;
    const double origin[3] = {o[0], o[1], o[2]};
    const double direction[3] = {d[0], d[1], d[2]};
    int face;
    const double best = nearestFace(origin, direction, face);
    if (face >= 0) {
        Vector3 faceNormal;
        faceNormal[face / 2] = face % 2 == 0 ? 1.0 : -1.0;
        rec.normal = faceNormal;
    }

    if (best >= kEpsilon) {
        rec.hitPoint = o + d * best;
        rec.material = material_;
        // The normal stays the outward one; the ray enters when it meets it head on.
        rec.entering = !(d.dot(rec.normal) > 0);
        if (textured_ || bumpMapped_) {
            rec.texCoord = getTexCoord(rec.hitPoint);
            setTexFootprint(rec, rec.normal, [this](const Point3& q) { return getTexCoord(q); });
        }
        if (bumpMapped_) {
            const Vector3& n = rec.normal;
            Vector3 tangent;
            if (n[0] == 1)
                tangent = Vector3(0, 1, 0);
            else if (n[0] == -1)
                tangent = Vector3(0, -1, 0);
            else if (n[1] == 1)
                tangent = Vector3(0, 0, 1);
            else if (n[1] == -1)
                tangent = Vector3(0, 0, -1);
            else if (n[2] == 1)
                tangent = Vector3(1, 0, 0);
            else if (n[2] == -1)
                tangent = Vector3(-1, 0, 0);
            Vector3 bitangent = tangent.cross(n);
            bitangent.normalize();
            material_->bumpNormal(rec.normal, tangent, bitangent, rec, bumpScale_);
        }
    }
    return best;
}

TexCoord2 Box::getTexCoord(const Point3& p) const {
    Point3 lo, hi;
    for (int i = 0; i < 3; ++i) {
        lo[i] = center_[i] - size_[i] / 2;
        hi[i] = center_[i] + size_[i] / 2;
    }
    // A point near none of the six planes keeps (0, 0).
    double u = 0, v = 0;
    // Opposite faces mirror one coordinate. With centre 0 and size 2, the point (1, 0.5, -0.5) has
    // u = 0.25 and v = 0.75, which the +x face flips to 0.25; the same spot on -x keeps 0.75.
    if (near(p[0], hi[0]) || near(p[0], lo[0])) {
        u = fraction(p[2], lo[2], size_[2]);
        v = fraction(p[1], lo[1], size_[1]);
        if (near(p[0], hi[0])) v = 1 - v;
    } else if (near(p[1], hi[1]) || near(p[1], lo[1])) {
        u = fraction(p[2], lo[2], size_[2]);
        v = fraction(p[0], lo[0], size_[0]);
        if (near(p[1], lo[1])) v = 1 - v;
    } else if (near(p[2], hi[2]) || near(p[2], lo[2])) {
        u = fraction(p[1], lo[1], size_[1]);
        v = 1 - fraction(p[0], lo[0], size_[0]);
        if (near(p[2], lo[2])) u = 1 - u;
    }
    return TexCoord2(u, v);
}
