// The axis-aligned box primitive ("#box"): a centre and the three full edge
// lengths. A group's transform is the only way to turn it.
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/shape.h"

class Box : public Shape {
public:
    Box() = default;

    // Nearest face hit at least 0.00001 along the ray, or -1. The normal is
    // the outward face normal (a ray from inside gets the face it leaves
    // through); entering is true when the ray meets the face from outside.
    double intersect(Intersection& rec) const override;
    // The distance intersect returns, without its record (a bump-mapped box
    // runs intersect, whose bump frame may report).
    double occluderDistance(Intersection& rec, double near, double far) const override;
    void accept(NodeVisitor& visitor) const override { visitor.visit(*this); }
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    const Point3& center() const { return center_; }
    const Vector3& size() const { return size_; }

private:
    // The face texture coordinate of a point on the surface, the face found
    // by proximity (x planes first, then y, then z).
    TexCoord2 getTexCoord(const Point3& p) const;
    // The nearest face hit of the ray (o, d), d as intersect normalises it:
    // its distance and face (0 to 5 for +x, -x, +y, -y, +z, -z), or -1.
    // Plain numbers with the arithmetic of the face planes' tests; a ray
    // that starts outside a slab and does not move towards it is refused
    // first, since no face can then hold its hit.
    double nearestFace(const double o[3], const double d[3], int& face) const;

    Point3 center_;
    Vector3 size_;  // every component non-negative once read
};
