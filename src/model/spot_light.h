// A point light restricted to a cone: it sits at a position, points along an
// axis, lights only what lies within the cut-off angle of that axis, fades
// towards the edge with an exponent and is attenuated with distance
// ("#light_spot"). Like the point light it may have a radius (-r) and then
// casts soft shadows when several shadow rays are asked.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "math/tuple.h"
#include "model/light.h"

class SpotLight : public Light {
public:
    SpotLight() = default;

    Color3 getDiffuse(const Intersection& rec) const override;
    Color3 getSpecular(const Intersection& rec) const override;
    bool isInShadow(const Intersection& rec, const ShapeGroup& root) const override;
    double reach(const Intersection& rec, const ShapeGroup& root, const SampleContext& context,
                 std::size_t lightIndex) const override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;
    void setupOpenGL(unsigned id) const override;
    void drawOpenGL() const override;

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
