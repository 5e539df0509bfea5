// The sphere primitive ("#sphere"): a centre and a radius, with spherical
// texture coordinates and a bump frame that points towards the +z pole.
#pragma once

#include <cmath>
#include <iosfwd>
#include <typeinfo>
#include <utility>

#include "math/tuple.h"
#include "model/shape.h"

class Sphere : public Shape {
public:
    Sphere() = default;

    // The node as a sphere, or null. A node that is exactly a Sphere is told
    // by its type alone, without the search of a dynamic_cast: the link
    // step asks this of every child of a large group.
    static const Sphere* of(const ShapeGroup& node) {
        if (typeid(node) == typeid(Sphere)) return static_cast<const Sphere*>(&node);
        return dynamic_cast<const Sphere*>(&node);
    }

    // Nearest hit at or beyond the ray origin; the normal faces the ray and
    // entering tells whether the ray arrives from outside.
    double intersect(Intersection& rec) const override;
    // The distance intersect returns, without its record: nearestRoot alone,
    // unless the hit lands on the centre itself or a bump map builds a frame
    // (where intersect may report a zero vector, and so runs).
    double occluderDistance(Intersection& rec, double near, double far) const override;
    // The ray parameter of the nearest hit at or beyond o of the sphere
    // (center, radius) along d, or -1: the distance intersect returns, here
    // for callers that keep a copy of the sphere's numbers (a hierarchy's
    // compact leaves). Same arithmetic, same bits. a is squaredLength(d),
    // which a caller testing many spheres computes once per ray.
    static double nearestRoot(const double center[3], double radius, const double o[3], const double d[3],
                              double a);
    static double squaredLength(const double v[3]);
    // True only when nearestRoot surely returns -1 for this sphere and a
    // unit direction d: the line passes wide of the sphere by more than
    // any rounding of nearestRoot's discriminant. Cheaper than nearestRoot
    // (no square root), for callers that test many spheres per ray.
    static bool surelyMissed(const double center[3], double radius, const double o[3], const double d[3]);
    // Whether nearestRoot alone gives what intersect returns for every ray
    // whose hit point is not the centre itself (where intersect prints the
    // zero-vector message): a linked sphere without a bump map.
    bool distanceIsPlain() const { return linked() && !bumpMapped_; }
    // Whether fillHit writes all that intersect writes: no texture mapping either.
    bool recordIsPlain() const { return distanceIsPlain() && !textured_; }
    // Fills rec (whose ray is set) for the hit at t returned by nearestRoot:
    // hit point, normal facing the ray, entering and material.
    static void fillHit(const Point3& center, const Material* material, double t, Intersection& rec);
    void accept(NodeVisitor& visitor) const override { visitor.visit(*this); }
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    const Point3& center() const { return center_; }
    double radius() const { return radius_; }

private:
    // (u, v) of a point on the sphere: v runs from 0 at the -z pole to 1 at
    // the +z pole, u once round the z axis starting on the +y side.
    TexCoord2 texCoordAt(const Point3& surfacePoint) const;

    Point3 center_;
    double radius_ = 0.0;
};

inline double Sphere::squaredLength(const double v[3]) {
    // A squared length, not a dot product: the two differ in the last bit,
    // which decides hit or miss for a ray that just touches.
    // Summed from 0 as Vector3::dot sums, so the bits match it.
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) sum += v[i] * v[i];
    const double length = std::sqrt(sum);
    return length * length;
}

inline double Sphere::nearestRoot(const double center[3], double radius, const double o[3], const double d[3],
                                  double a) {
    const double w[3] = {center[0] - o[0], center[1] - o[1], center[2] - o[2]};
    if (a == 0) return -1;  // a zero direction meets nothing
    double wd = 0.0;
    for (int i = 0; i < 3; ++i) wd += w[i] * d[i];
    const double b = -2.0 * wd;
    const double c = squaredLength(w) - radius * radius;
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0) return -1;

    const double root = std::sqrt(disc);
    double t1 = (-b + root) / (2.0 * a);
    double t2 = (-b - root) / (2.0 * a);
    if (t2 < t1) std::swap(t1, t2);

    if (t1 >= 0) return t1;
    if (t2 >= 0) return t2;
    return -1;
}

inline bool Sphere::surelyMissed(const double center[3], double radius, const double o[3], const double d[3]) {
    // nearestRoot's discriminant is 4 (a (w.d)^2 / a - a c) with a = |d|^2
    // within a few units in the last place of 1; its rounding, and that of
    // this estimate, stay far below 1e-9 of w.w + r^2.
    const double w[3] = {center[0] - o[0], center[1] - o[1], center[2] - o[2]};
    const double wd = w[0] * d[0] + w[1] * d[1] + w[2] * d[2];
    const double ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    const double rr = radius * radius;
    return wd * wd - (ww - rr) < -1e-9 * (ww + rr);
}
