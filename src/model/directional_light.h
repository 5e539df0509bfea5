// A light at infinity: it travels along one fixed direction with the same
// intensity everywhere, without attenuation ("#light_dir"). With an angular
// radius (-a, degrees) it is seen as a disc of that size, like the sun: its
// shadow rays then spread over that cone and give soft shadows.
#pragma once

#include <iosfwd>

#include "math/sampling.h"
#include "math/tuple.h"
#include "model/light.h"

class DirectionalLight : public Light {
public:
    DirectionalLight() = default;

    // Without a direction the light arrives from nowhere: it adds nothing
    // and casts no shadow ray.
    LightSample sample(const Point3& point) const override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;
    void accept(LightVisitor& visitor) const override { visitor.visit(*this); }

    // The unit direction in which the light travels, towards the scene; the
    // zero vector when it was read as zero (the light then adds nothing).
    const Vector3& direction() const { return direction_; }
    bool hasDirection() const { return direction_.dot(direction_) != 0.0; }
    // Angular radius in degrees, at least 0 and below 90; 0 is a single
    // direction.
    double angularRadius() const { return angularRadius_; }

private:
    Vector3 direction_;
    double angularRadius_ = 0.0;
    double cosAngularRadius_ = 1.0;
    OrthonormalFrame coneFrame_;  // around direction_, for the soft-shadow directions
};

