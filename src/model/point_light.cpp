/*
 * Turns a scene's light entry into per-point light samples and writes it back out. Reading fills
 * the radius, colour, position and three falloff terms and corrects out-of-range values, so
 * sampling does no checks of its own. Each sample combines the path from the lit point to the
 * light, the dimmed colour and the shape for shadow rays.
 */
#include "model/point_light.h"

#include <cmath>
#include <istream>

#include "lexer/report.h"

double attenuationFactor(double constant, double linear, double quadratic, double distance) {
    // With terms 1, 0 and 0.25 at distance 2 the sum is 2, so the light arrives at half strength;
    // a sum below 1 brightens it instead.
    double a = constant + linear * distance + quadratic * distance * distance;
    // A purely linear or quadratic falloff gives zero at distance 0, which would otherwise divide
    // by zero.
    if (a == 0.0) a = 1.0;
    return 1.0 / a;
}

LightShape pointShape(const Point3& position, double radius) {
    LightShape shape;
    shape.kind = radius > 0.0 ? LightShape::Kind::kDisc : LightShape::Kind::kPoint;
    shape.position = position;
    shape.radius = radius;
    return shape;
}

void checkRadius(double& radius, const char* lightName) {
    // NaN fails the first comparison and infinity the second, so both are rejected along with
    // negatives.
    if (radius >= 0.0 && std::isfinite(radius)) return;
    report::error(report::here(), lightName, ": -r ", radius, ": the radius must be at least 0");
    radius = 0.0;
}

LightSample PointLight::sample(const Point3& point) const {
    const LightPath path = lightPathTo(position_, point);
    LightSample sample;
    sample.direction = path.direction;
    sample.distance = path.distance;
    sample.color = color_ * attenuationFactor(constantAttenuation_, linearAttenuation_, quadraticAttenuation_,
                                              path.distance);
    sample.shape = pointShape(position_, radius_);
    return sample;
}

std::istream& PointLight::read(std::istream& in) {
    if (parseLightFlags(in, "-r", radius_) != 0) {
        report::error(report::here(), "Point Light: flag parsing failed!");
        return in;
    }
    checkRadius(radius_, "Point Light");
    in >> color_ >> position_;
    constantAttenuation_ = readDouble(in);
    linearAttenuation_ = readDouble(in);
    quadraticAttenuation_ = readDouble(in);

    // Negative terms make no sense for a falloff; all zero means none at all.
    if (constantAttenuation_ < 0.0) constantAttenuation_ = 0.0;
    if (linearAttenuation_ < 0.0) linearAttenuation_ = 0.0;
    if (quadraticAttenuation_ < 0.0) quadraticAttenuation_ = 0.0;
    // Tested after the clamping, so terms of -1 0 0 also end as 1 0 0, which write then prints.
    if (constantAttenuation_ == 0.0 && linearAttenuation_ == 0.0 && quadraticAttenuation_ == 0.0)
        constantAttenuation_ = 1.0;

    if (in.fail()) report::error(report::here(), "Point Light: unknown stream failure");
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
