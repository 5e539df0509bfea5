#include "model/spot_light.h"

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
