/*
 * Computes how much of a light at a position reaches a hit, dimmed by distance, turned by the
 * facing angle and cut by shadow rays, and mirrors the light into OpenGL. Shading and shadowing
 * both rest on lightPathTo, whose direction runs from the light to the hit, so a positive dot
 * product with the normal means the light is behind the surface. PointLight feeds its fields to
 * the free functions, and read clamps those fields before shading or setup uses them.
 */
#include "model/point_light.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <iostream>

#include "math/sampling.h"
#include "model/settings.h"
#include "model/intersection.h"
#include "model/material.h"
#include "model/shadow_probe.h"
#include "model/shape_group.h"

double attenuationFactor(double constant, double linear, double quadratic, double distance) {
    double a = constant + linear * distance + quadratic * distance * distance;
    // With constant 0 and linear 0.5, a hit at distance 0 gives a = 0, and the factor becomes 1
    // instead of infinite. At distance 4, a is 2 and the factor 0.5; at distance 1 it is 2, so a
    // factor can exceed 1.
    if (a == 0.0) a = 1.0;
    return 1.0 / a;
}

bool isShadowedFrom(const Point3& position, const Intersection& rec, const ShapeGroup& root) {
    ShadowProbe probe(rec, root);
    return probe.shadowedFrom(position);
}

double reachFrom(const Point3& position, double radius, const Intersection& rec, const ShapeGroup& root,
                 const SampleContext& context, std::size_t lightIndex) {
    const int rays = context.shadowRays;
    ShadowProbe probe(rec, root);
    // Written as a negated comparison so that a NaN radius also takes the single-ray branch.
    if (!(radius > 0.0) || rays <= 1) return probe.shadowedFrom(position) ? 0.0 : 1.0;

    const LightPath centre = lightPathTo(position, rec.hitPoint);
    if (centre.direction.dot(rec.normal) > 0.0) return 0.0;  // the light is behind the surface

    // The disc faces the hit: it is perpendicular to the line from its centre.
    const OrthonormalFrame frame = frameAround(centre.direction);
    // Numbers are fetched by index, not drawn in turn: ray 3 takes numbers 6 and 7 whenever it is
    // cast. shadowShare may cast a scattered subset first, and each ray must still get the same
    // point of the disc.
    const SampleStream stream = context.lightStream(lightIndex);
    const StratifiedCells cells(rays);
    return shadowShare(rays, context.threshold, /*polar=*/false, [&](int k) {
        const std::uint64_t n = 2 * static_cast<std::uint64_t>(k);
        const SamplePoint2 cell = cells.point(k, stream.at(n), stream.at(n + 1));
        return !probe.shadowedFrom(discPoint(position, frame, radius, squareToDisc(cell)));
    });
}

void checkRadius(double& radius, const char* lightName) {
    // NaN fails the first comparison; infinity passes it and is caught by isfinite.
    if (radius >= 0.0 && std::isfinite(radius)) return;
    std::cerr << "ERROR: " << lightName << ": -r " << radius << ": the radius must be at least 0" << std::endl;
    radius = 0.0;
}

void setupAttenuation(unsigned id, double constant, double linear, double quadratic) {
    // The id is used as the OpenGL light name itself, so callers must pass GL_LIGHT0 + i, not a
    // bare index.
    const GLenum light = static_cast<GLenum>(id);
    glLightf(light, GL_CONSTANT_ATTENUATION, static_cast<GLfloat>(constant));
    glLightf(light, GL_LINEAR_ATTENUATION, static_cast<GLfloat>(linear));
    glLightf(light, GL_QUADRATIC_ATTENUATION, static_cast<GLfloat>(quadratic));
}

void drawLightColor(const Color3& color) {
    glDisable(GL_LIGHTING);
    glColor3f(static_cast<GLfloat>(color[0]), static_cast<GLfloat>(color[1]),
              static_cast<GLfloat>(color[2]));
    // With the lights toggle off, lighting stays disabled on return.
    if (renderOptions == nullptr || renderOptions->lights) glEnable(GL_LIGHTING);
}

Color3 PointLight::getDiffuse(const Intersection& rec) const {
    const LightPath path = lightPathTo(position_, rec.hitPoint);
    // The minus turns the direction back towards the light: straight above a surface, direction
    // (0,-1,0) and normal (0,1,0) give c = 1.
    const double c = -path.direction.dot(rec.normal);
    if (c < 0.0) return Color3();
    const double k = attenuationFactor(constantAttenuation_, linearAttenuation_,
                                       quadraticAttenuation_, path.distance);
    return (color_ * k) * rec.material->diffuseAt(rec) * c;
}

Color3 PointLight::getSpecular(const Intersection& rec) const {
    const LightPath path = lightPathTo(position_, rec.hitPoint);
    const double k = attenuationFactor(constantAttenuation_, linearAttenuation_,
                                       quadraticAttenuation_, path.distance);
    // The colour is dimmed before specularTerm receives it; unlike getDiffuse, no facing test is
    // made here.
    return specularTerm(path.direction, color_ * k, rec);
}

bool PointLight::isInShadow(const Intersection& rec, const ShapeGroup& root) const {
    return isShadowedFrom(position_, rec, root);
}

double PointLight::reach(const Intersection& rec, const ShapeGroup& root, const SampleContext& context,
                         std::size_t lightIndex) const {
    return reachFrom(position_, radius_, rec, root, context, lightIndex);
}

std::istream& PointLight::read(std::istream& in) {
    if (parseLightFlags(in, "-r", radius_) != 0) {
        std::cerr << "ERROR: Point Light: flag parsing failed!" << std::endl;
        return in;
    }
    // A bad radius is replaced before the body is read, so it does not stop the colour, position
    // and attenuation from loading.
    checkRadius(radius_, "Point Light");
    in >> color_ >> position_;
    constantAttenuation_ = readDouble(in);
    linearAttenuation_ = readDouble(in);
    quadraticAttenuation_ = readDouble(in);

    // Negative terms make no sense for a falloff; all zero means none at all.
    if (constantAttenuation_ < 0.0) constantAttenuation_ = 0.0;
    if (linearAttenuation_ < 0.0) linearAttenuation_ = 0.0;
    if (quadraticAttenuation_ < 0.0) quadraticAttenuation_ = 0.0;
    // Tested after the clamping, so terms -1 0 0 become 0 0 0 and then 1 0 0. The 1 must be stored
    // because setupAttenuation passes the terms to OpenGL without attenuationFactor's guard
    // against zero.
    if (constantAttenuation_ == 0.0 && linearAttenuation_ == 0.0 && quadraticAttenuation_ == 0.0)
        constantAttenuation_ = 1.0;

    if (in.fail()) std::cerr << "ERROR: Point Light: unknown stream failure" << std::endl;
    return in;
}

std::ostream& PointLight::write(std::ostream& out) const {
    writeHead(out, "light_point", "-r", radius_);
    out << "  " << color_ << '\n';
    out << "  " << position_ << '\n';
    out << "  " << constantAttenuation_ << ' ' << linearAttenuation_ << ' ' << quadraticAttenuation_
        << '\n';
    return out;
}

void PointLight::setupOpenGL(unsigned id) const {
    // The final 1.0 is the homogeneous w of a positional light; OpenGL applies no attenuation to a
    // light whose w is 0.
    setupPlaceAndColor(id, position_[0], position_[1], position_[2], 1.0);
    setupAttenuation(id, constantAttenuation_, linearAttenuation_, quadraticAttenuation_);
    glEnable(static_cast<GLenum>(id));
}

void PointLight::drawOpenGL() const { drawLightColor(color_); }
