// A finite right circular cone around the z axis of its group's frame: a
// base disk of the given radius centred on center and the apex at
// center + (0, 0, height). The base disk belongs to it only when capped.
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/shape.h"
#include "shapes/axial_geometry.h"

class Cone : public Shape {
public:
    Cone() = default;
    ~Cone() override = default;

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
    // normal. onBase selects the fixed bump frame of the base disk.
    void fillHit(Intersection& rec, const Point3& p, const Vector3& d, const Vector3& normal, bool onBase) const;

    Point3 center_;
    double radius_ = 0.0;
    double height_ = 0.0;
    bool caps_ = false;
};
