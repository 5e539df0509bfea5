// Triangle reading, writing and ray intersection with barycentric texture
// interpolation.
#include "shapes/triangle.h"
#include "shapes/texture_footprint.h"

#include <istream>

#include "lexer/report.h"
#include "model/material.h"
#include "lexer/flags.h"

std::istream& Triangle::read(std::istream& in) {
    FlagSpec table[4];
    commonFlags(table);
    int flagCount = 4;
    if (parseFlags(in, table, flagCount) < 0) {
        report::error(report::here(), "Triangle: flag parsing failed!");
        return in;
    }
    flagsParsed();

    const bool withTexCoords = textured_ || bumpMapped_;
    for (int i = 0; i < 3; ++i) {
        in >> vertices_[i];
        if (withTexCoords) in >> texCoords_[i];
    }
    if (in.fail()) {
        report::error(report::here(), "Triangle: unknown stream error");
        return in;
    }
    // A degenerate triangle keeps a zero normal (and the normalisation says so).
    normal_ = Vector3(vertices_[0], vertices_[1]).cross(Vector3(vertices_[0], vertices_[2])).normalize();
    return in;
}

std::ostream& Triangle::write(std::ostream& out) const {
    // Triangles take no part in bump mapping, so the head carries no -u.
    writeHead(out, "triangle", false);
    for (int i = 0; i < 3; ++i) {
        out << "  " << vertices_[i];
        if (textured_) out << "   " << texCoords_[i];
        out << '\n';
    }
    return out;
}

double Triangle::occluderDistance(Intersection& rec, double, double) const {
    if (!linked()) return -1;
    double t;
    double alpha;
    double beta;
    return meets(rec.ray, t, alpha, beta) ? t : -1;
}

bool Triangle::meets(const Ray& ray, double& t, double& alpha, double& beta) const {
    const Point3& o = ray.origin;
    const Vector3& d = ray.direction;
    const double nd = normal_.dot(d);
    // Parallel to the plane; also every ray for a degenerate (zero-normal) triangle.
    if (nd == 0) return false;

    t = normal_.dot(Vector3(o, vertices_[0])) / nd;
    const Vector3 e1(vertices_[0], vertices_[1]);
    const Vector3 e2(vertices_[0], vertices_[2]);
    const Vector3 w(vertices_[0], o + d * t);

    // Solve w = alpha * e1 + beta * e2 in the plane.
    const double g = e1.dot(e2);
    const double a11 = e1.dot(e1);
    const double a22 = e2.dot(e2);
    const double p1 = w.dot(e1);
    const double p2 = w.dot(e2);
    beta = (p2 - p1 * g / a11) / (a22 - g * g / a11);
    alpha = (p1 - beta * g) / a11;
    // Written so that a NaN coefficient fails as well.
    return alpha >= 0 && beta >= 0 && alpha + beta <= 1;
}

double Triangle::intersect(Intersection& rec) const {
    if (!linked()) return -1;  // an unlinked shape is an empty node

    const Point3& o = rec.ray.origin;
    const Vector3& d = rec.ray.direction;
    double t;
    double alpha;
    double beta;
    if (!meets(rec.ray, t, alpha, beta)) return -1;
    const double nd = normal_.dot(d);

    rec.hitPoint = o + d * t;
    // The winding normal counts as the outside: the ray enters when it
    // meets that side, and the normal is turned to face the ray.
    rec.entering = !(nd > 0);
    rec.normal = nd > 0 ? -normal_ : normal_;
    rec.material = material_;
    if (material_->hasTexture()) {
        rec.texCoord = texCoords_[0] + (texCoords_[1] - texCoords_[0]) * alpha +
                       (texCoords_[2] - texCoords_[0]) * beta;
        setTexFootprint(rec, normal_, [this](const Point3& q) {
            return planarTexCoord(q, vertices_[0], Vector3(vertices_[0], vertices_[1]),
                                  Vector3(vertices_[0], vertices_[2]), texCoords_[0], texCoords_[1], texCoords_[2]);
        });
    }
    return t;
}

const char* Triangle::missingTexCoords() const {
    return textured_ || bumpMapped_ ? nullptr : "add -t to its flags and a texture coordinate (u v) after each vertex";
}
