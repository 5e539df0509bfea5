// A light at infinity: it travels along one fixed direction with the same
// intensity everywhere, without attenuation ("#light_dir"). With an angular
// radius (-a, degrees) it is seen as a disc of that size, like the sun, and
// casts soft shadows when several shadow rays are asked.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "math/sampling.h"
#include "math/tuple.h"
#include "model/light.h"

class DirectionalLight : public Light {
public:
    DirectionalLight() = default;

    Color3 getDiffuse(const Intersection& rec) const override;
    Color3 getSpecular(const Intersection& rec) const override;
    bool isInShadow(const Intersection& rec, const ShapeGroup& root) const override;
    double reach(const Intersection& rec, const ShapeGroup& root, const SampleContext& context,
                 std::size_t lightIndex) const override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;
    void setupOpenGL(unsigned id) const override;
    // A light at infinity has nothing to mark in the preview.
    void drawOpenGL() const override {}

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

// The shadow test of light travelling along the unit vector `direction`:
// true when it arrives from behind the surface, or when the shadow ray from
// just above the hit against it meets any surface beyond the offset.
bool isShadowedAlong(const Vector3& direction, const Intersection& rec, const ShapeGroup& root);
