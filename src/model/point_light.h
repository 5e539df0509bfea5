// A light at a position that shines equally in all directions, dimmed with
// distance by constant, linear and quadratic attenuation, and casting hard
// shadows with one shadow ray ("#light_point").
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/light.h"

class PointLight : public Light {
public:
    PointLight() = default;

    Color3 getDiffuse(const Intersection& rec) const override;
    Color3 getSpecular(const Intersection& rec) const override;
    bool isInShadow(const Intersection& rec, const ShapeGroup& root) const override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;
    void setupOpenGL(unsigned id) const override;
    void drawOpenGL() const override;

    const Point3& position() const { return position_; }
    double constantAttenuation() const { return constantAttenuation_; }
    double linearAttenuation() const { return linearAttenuation_; }
    double quadraticAttenuation() const { return quadraticAttenuation_; }

private:
    Point3 position_;
    double constantAttenuation_ = 0.0;
    double linearAttenuation_ = 0.0;
    double quadraticAttenuation_ = 0.0;
};

// Helpers shared by the lights that shine from a position (point and spot).

// The unit direction from the light at `position` to `hitPoint`, and the
// distance between them.
struct LightPath {
    Vector3 direction;
    double distance = 0.0;
};
LightPath lightPathTo(const Point3& position, const Point3& hitPoint);

// 1 / (c + l*d + q*d*d); a zero denominator counts as 1.
double attenuationFactor(double constant, double linear, double quadratic, double distance);

// The shadow test of a light at `position`: true when the light lies behind
// the surface as seen along the normal, or when the shadow ray from just
// above the hit towards the light meets a surface strictly between the
// offset and the light (the light's distance compared in single precision).
bool isShadowedFrom(const Point3& position, const Intersection& rec, const ShapeGroup& root);

// Sets the constant, linear and quadratic attenuation of the OpenGL light.
void setupAttenuation(unsigned id, double constant, double linear, double quadratic);

// Disables lighting, sets the current colour to `color` and enables
// lighting again when the lights toggle is on: the preview mark of a light.
void drawLightColor(const Color3& color);
