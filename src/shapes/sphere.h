// The sphere primitive ("#sphere"): a centre and a radius, with spherical
// texture coordinates and a bump frame that points towards the +z pole.
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/shape.h"

class Sphere : public Shape {
public:
    Sphere() = default;

    // Nearest hit at or beyond the ray origin; the normal faces the ray and
    // entering tells whether the ray arrives from outside.
    double intersect(Intersection& rec) const override;
    void drawOpenGL() const override;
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
