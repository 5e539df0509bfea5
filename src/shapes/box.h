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
    void drawOpenGL() const override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    const Point3& center() const { return center_; }
    const Vector3& size() const { return size_; }

private:
    // The face texture coordinate of a point on the surface, the face found
    // by proximity (x planes first, then y, then z).
    TexCoord2 getTexCoord(const Point3& p) const;
    // Ray parameter of the plane through point with the given normal; -1
    // when the ray is parallel to it. The result may be negative.
    static double intersectPlane(const Ray& ray, const Point3& point, const Vector3& normal);
    // Immediate-mode cube of edge `edge`, centred on the origin.
    static void drawUnitCube(float edge);

    Point3 center_;
    Vector3 size_;  // every component non-negative once read
};
