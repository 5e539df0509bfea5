// A light at a position that shines equally in all directions, dimmed with
// distance by constant, linear and quadratic attenuation ("#light_point").
// It casts hard shadows with one shadow ray; with a radius (-r) it is a disc
// facing the hit and casts soft shadows when several shadow rays are asked.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "math/tuple.h"
#include "model/light.h"

class PointLight : public Light {
public:
    PointLight() = default;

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

// The unit direction from the light at `position` to `hitPoint`, and the
// distance between them.
struct LightPath {
    Vector3 direction;
    double distance = 0.0;
};
inline LightPath lightPathTo(const Point3& position, const Point3& hitPoint) {
    LightPath path;
    path.direction = Vector3(position, hitPoint);
    path.distance = path.direction.length();
    path.direction.normalize();
    return path;
}

// 1 / (c + l*d + q*d*d); a zero denominator counts as 1.
double attenuationFactor(double constant, double linear, double quadratic, double distance);

// The shadow test of a light at `position`: true when the light lies behind
// the surface as seen along the normal, or when the shadow ray from just
// above the hit towards the light meets a surface strictly between the
// offset and the light (the light's distance compared in single precision).
bool isShadowedFrom(const Point3& position, const Intersection& rec, const ShapeGroup& root);

// The share of a light at `position` that reaches the hit. With a radius
// above 0 and more than one shadow ray asked, the light is the disc of that
// radius facing the hit: when its centre lies behind the surface nothing
// arrives; otherwise the context's number of shadow rays go towards
// stratified, jittered points of the disc, each judged as isShadowedFrom
// judges a point light there, and the share that arrive is returned.
// Otherwise isShadowedFrom's answer: 0 or 1.
double reachFrom(const Point3& position, double radius, const Intersection& rec, const ShapeGroup& root,
                 const SampleContext& context, std::size_t lightIndex);

// Checks the radius given to -r: a finite number of at least 0 is kept;
// any other value prints "ERROR: <light>: -r <value>: ..." and becomes 0,
// the light then being read on without a size.
void checkRadius(double& radius, const char* lightName);

// Sets the constant, linear and quadratic attenuation of the OpenGL light.
void setupAttenuation(unsigned id, double constant, double linear, double quadratic);

// Disables lighting, sets the current colour to `color` and enables
// lighting again when the lights toggle is on: the preview mark of a light.
void drawLightColor(const Color3& color);
