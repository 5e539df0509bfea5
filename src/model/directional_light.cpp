#include "model/directional_light.h"

#include <cmath>
#include <istream>

#include "lexer/report.h"
#include "math/constants.h"

LightSample DirectionalLight::sample(const Point3&) const {
    LightSample sample;
    sample.direction = direction_;
    sample.distance = HUGE_VAL;
    sample.color = color_;
    if (!hasDirection()) return sample;  // LightShape::Kind::kNowhere
    sample.shape.kind = angularRadius_ > 0.0 ? LightShape::Kind::kCone : LightShape::Kind::kDistant;
    sample.shape.frame = &coneFrame_;
    sample.shape.cosHalfAngle = cosAngularRadius_;
    return sample;
}

std::istream& DirectionalLight::read(std::istream& in) {
    if (parseLightFlags(in, "-a", angularRadius_) != 0) {
        report::error(report::here(), "Directional Light: flag parsing failed!");
        return in;
    }
    if (!(angularRadius_ >= 0.0 && angularRadius_ < 90.0)) {
        report::error(report::here(), "Directional Light: -a ", angularRadius_,
                      ": the angular radius must be at least 0 and below 90 degrees");
        angularRadius_ = 0.0;
    }
    cosAngularRadius_ = std::cos(angularRadius_ * kPi / 180.0);
    in >> color_ >> direction_;
    // A zero direction that was read is said once here rather than by every
    // shaded point.
    if (!in.fail() && !hasDirection()) {
        report::warning(report::here(), "Directional Light: zero direction, the light adds no light");
        return in;
    }
    // Otherwise read, normalise (a zero direction left by a failed read
    // stays zero, and says so), then look at the stream, as the camera and
    // the spot light do.
    direction_.normalize();
    if (in.fail()) {
        report::error(report::here(), "Directional Light: unknown stream failure");
        return in;
    }
    coneFrame_ = frameAround(direction_);
    return in;
}

std::ostream& DirectionalLight::write(std::ostream& out) const {
    writeHead(out, "light_dir", "-a", angularRadius_);
    out << "  " << color_ << '\n';
    out << "  " << direction_ << '\n';
    return out;
}
