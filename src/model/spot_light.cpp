#include "model/spot_light.h"

#include <GL/gl.h>

#include <cmath>
#include <istream>

#include "lexer/report.h"
#include "math/constants.h"
#include "model/point_light.h"

Color3 SpotLight::lightAt(const Vector3& L, double d) const {
    const double k = direction_.dot(L);
    // The cone's boundary counts as inside.
    if (!(std::cos(cutoffAngle_) <= k)) return Color3();
    double falloff = std::pow(k, 128.0 * dropOffRate_);
    // A cone wider than a half-space reaches behind the light (k < 0), where a
    // fractional power has no real value and an odd one turns negative: no
    // light comes from there rather than a NaN or a negative colour.
    if (!(falloff >= 0.0)) falloff = 0.0;
    return color_ * attenuationFactor(constantAttenuation_, linearAttenuation_, quadraticAttenuation_, d) *
           falloff;
}

LightSample SpotLight::sample(const Point3& point) const {
    const LightPath path = lightPathTo(position_, point);
    LightSample sample;
    sample.direction = path.direction;
    sample.distance = path.distance;
    sample.color = lightAt(path.direction, path.distance);
    sample.shape = pointShape(position_, radius_);
    return sample;
}

std::istream& SpotLight::read(std::istream& in) {
    if (parseLightFlags(in, "-r", radius_) != 0) {
        report::error(report::here(), "Spot Light: flag parsing failed!");
        return in;
    }
    checkRadius(radius_, "Spot Light");
    in >> color_ >> position_ >> direction_;
    // The coefficients are kept as read; a zero sum is taken as 1 when used.
    constantAttenuation_ = readDouble(in);
    linearAttenuation_ = readDouble(in);
    quadraticAttenuation_ = readDouble(in);
    cutoffAngle_ = readDouble(in) * kPi / 180.0;
    dropOffRate_ = readDouble(in);
    direction_.normalize();
    if (in.fail()) report::error(report::here(), "Spot Light: unknown stream failure");
    return in;
}

std::ostream& SpotLight::write(std::ostream& out) const {
    writeHead(out, "light_spot", "-r", radius_);
    out << "  " << color_ << '\n';
    out << "  " << position_ << '\n';
    out << "  " << direction_ << '\n';
    out << "  " << constantAttenuation_ << ' ' << linearAttenuation_ << ' ' << quadraticAttenuation_ << '\n';
    out << "  " << cutoffAngle_ * 180.0 / kPi << ' ' << dropOffRate_ << '\n';
    return out;
}

void SpotLight::setupOpenGL(unsigned id) const {
    const GLenum light = static_cast<GLenum>(id);
    const GLfloat axis[3] = {static_cast<GLfloat>(direction_[0]), static_cast<GLfloat>(direction_[1]),
                             static_cast<GLfloat>(direction_[2])};
    // OpenGL takes the exponent unscaled; the tracer uses 128 times the rate.
    double exponent = dropOffRate_;
    if (exponent < 0.0) exponent = 0.0;
    if (exponent > 1.0) exponent = 1.0;
    setupPlaceAndColor(id, position_[0], position_[1], position_[2], 1.0);
    setupAttenuation(id, constantAttenuation_, linearAttenuation_, quadraticAttenuation_);
    glLightfv(light, GL_SPOT_DIRECTION, axis);
    glLightf(light, GL_SPOT_CUTOFF, static_cast<GLfloat>(cutoffAngle_ * 180.0 / kPi));
    glLightf(light, GL_SPOT_EXPONENT, static_cast<GLfloat>(exponent));
    glEnable(light);
}

void SpotLight::drawOpenGL() const { drawLightColor(color_); }
