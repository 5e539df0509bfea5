// A point light restricted to a cone: it sits at a position, points along an
// axis, lights only what lies within the cut-off angle of that axis, fades
// towards the edge with an exponent and is attenuated with distance
// ("#light_spot"). Like the point light it may have a radius (-r): its
// shadow rays then spread over a disc and give soft shadows.
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/light.h"

class SpotLight : public Light {
public:
    SpotLight() = default;

    // The cone plays no part in the shape of the shadow rays: it is the
    // point light's.
    LightSample sample(const Point3& point) const override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;
    void accept(LightVisitor& visitor) const override { visitor.visit(*this); }

    const Point3& position() const { return position_; }
    const Vector3& direction() const { return direction_; }
    double constantAttenuation() const { return constantAttenuation_; }
    double linearAttenuation() const { return linearAttenuation_; }
    double quadraticAttenuation() const { return quadraticAttenuation_; }
    // Half-angle of the cone, in radians.
    double cutoffAngle() const { return cutoffAngle_; }
    double dropOffRate() const { return dropOffRate_; }
    // Radius of the light's disc; 0 is a point.
    double radius() const { return radius_; }

private:
    // The light reaching `hitPoint` along unit light-to-hit direction L at
    // distance d: colour, attenuation and fall-off; black outside the cone.
    Color3 lightAt(const Vector3& L, double d) const;

    Point3 position_;
    Vector3 direction_;
    double constantAttenuation_ = 0.0;
    double linearAttenuation_ = 0.0;
    double quadraticAttenuation_ = 0.0;
    double cutoffAngle_ = 0.0;
    double dropOffRate_ = 0.0;
    double radius_ = 0.0;
};
