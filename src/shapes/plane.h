// The infinite plane ("#plane"): a point on it and the direction it faces.
// Its texture coordinates are scene units along two axes of the plane, so a
// texture repeats once per unit; it has no finite bounds, and the preview
// draws it as a large square around its point.
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/shape.h"

class Plane : public Shape {
public:
    Plane() = default;

    // The hit at least 0.00001 along the ray, or -1 for a ray parallel to
    // the plane, one that leaves it behind, or a plane without a normal.
    // The normal is the one read (made unit length), from either side;
    // entering is true when the ray meets the side it faces.
    double intersect(Intersection& rec) const override;
    // The distance intersect returns, without its record.
    double occluderDistance(Intersection& rec, double near, double far) const override;
    void accept(NodeVisitor& visitor) const override { visitor.visit(*this); }
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    const Point3& point() const { return point_; }
    // The normal as read; zero when it was read as zero (an error), and the
    // plane is then never hit.
    const Vector3& normal() const { return normal_; }
    // The normal made unit length; zero for a zero normal.
    const Vector3& unitNormal() const { return unitNormal_; }
    // The unit axes of the texture coordinates: u and v measure the
    // distance from the point along them. A plane facing mostly along y (a
    // floor) has u along +x and v along -z (for the normal +y); any other
    // has u = y x normal, made unit length (along +x for a wall facing +z),
    // and v = normal x u.
    const Vector3& axisU() const { return axisU_; }
    const Vector3& axisV() const { return axisV_; }

private:
    // The hit distance of the ray, or -1; d receives the ray's direction as
    // the hit is computed with (normalised).
    double distance(const Ray& ray, Vector3& d) const;
    // The unit normal and the texture axes, from normal_; all zero for a
    // zero normal.
    void makeFrame();

    Point3 point_;
    Vector3 normal_;  // as read, for writing back
    Vector3 unitNormal_;
    Vector3 axisU_;
    Vector3 axisV_;
};
