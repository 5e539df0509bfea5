// A ring torus lying parallel to the xy plane of its group's frame, its axis
// along z through center: the points at distance minorRadius from the circle
// of radius majorRadius around the axis.
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/shape.h"

class Torus : public Shape {
public:
    Torus() = default;
    ~Torus() override = default;

    double intersect(Intersection& rec) const override;
    void accept(NodeVisitor& visitor) const override { visitor.visit(*this); }
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;

    const Point3& center() const { return center_; }
    double majorRadius() const { return majorRadius_; }
    double minorRadius() const { return minorRadius_; }

private:
    // u follows the angle around the axis (0 along +x, 0.25 along +y); v the
    // angle around the tube (0 on the inner equator, 0.25 at the bottom, 0.5
    // on the outer equator, 0.75 at the top).
    TexCoord2 getTexCoord(const Point3& p) const;

    Point3 center_;
    double majorRadius_ = 0.0;
    double minorRadius_ = 0.0;
};
