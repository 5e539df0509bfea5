// A light at a position that shines equally in all directions, dimmed with
// distance by constant, linear and quadratic attenuation ("#light_point").
// Its shadow rays aim at the point; with a radius (-r) it is a disc facing
// the lit point, and several shadow rays spread over it give soft shadows.
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/light.h"

class PointLight : public Light {
public:
    PointLight() = default;

    LightSample sample(const Point3& point) const override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;
    void accept(LightVisitor& visitor) const override { visitor.visit(*this); }

    const Point3& position() const { return position_; }
    double constantAttenuation() const { return constantAttenuation_; }
    double linearAttenuation() const { return linearAttenuation_; }
    double quadraticAttenuation() const { return quadraticAttenuation_; }
    // Radius of the light's disc; 0 is a point.
    double radius() const { return radius_; }

private:
    Point3 position_;
    double radius_ = 0.0;
    double constantAttenuation_ = 0.0;
    double linearAttenuation_ = 0.0;
    double quadraticAttenuation_ = 0.0;
};

// Helpers shared by the lights that shine from a position (point and spot).

// 1 / (c + l*d + q*d*d); a zero denominator counts as 1.
double attenuationFactor(double constant, double linear, double quadratic, double distance);

// The shape the shadow rays of a light at `position` with `radius` aim at:
// the point, or with a radius above 0 the disc.
LightShape pointShape(const Point3& position, double radius);

// Checks the radius given to -r: a finite number of at least 0 is kept;
// any other value prints "ERROR: <light>: -r <value>: ..." and becomes 0,
// the light then being read on without a size.
void checkRadius(double& radius, const char* lightName);

