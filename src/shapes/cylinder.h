// A finite circular cylinder standing on its base centre and rising along +z
// of its group's frame; the two end disks belong to it only when capped.
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/shape.h"
#include "shapes/axial_geometry.h"

class Cylinder : public Shape {
public:
    Cylinder() = default;
    ~Cylinder() override = default;

    double intersect(Intersection& rec) const override;
    void accept(NodeVisitor& visitor) const override { visitor.visit(*this); }
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    const Point3& center() const { return center_; }
    double radius() const { return radius_; }
    double height() const { return height_; }
    bool caps() const { return caps_; }

private:
    TexCoord2 getTexCoord(const Point3& p) const { return axialTexCoord(p, center_, height_); }
    // Writes a hit at p into rec; d is the ray direction, normal the outward
    // normal.
    void fillHit(Intersection& rec, const Point3& p, const Vector3& d, const Vector3& normal) const;

    Point3 center_;
    double radius_ = 0.0;
    double height_ = 0.0;
    bool caps_ = false;
};
