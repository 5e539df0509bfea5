#include "model/directional_light.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <iostream>

#include "math/constants.h"
#include "math/sampling.h"
#include "model/intersection.h"
#include "model/material.h"
#include "model/shadow_probe.h"
#include "model/shape_group.h"

Color3 DirectionalLight::getDiffuse(const Intersection& rec) const {
    const double c = -direction_.dot(rec.normal);
    if (c < 0.0) return Color3();
    return color_ * rec.material->diffuseAt(rec) * c;
}

Color3 DirectionalLight::getSpecular(const Intersection& rec) const {
    if (!hasDirection()) return Color3();
    return specularTerm(direction_, color_, rec);
}

bool isShadowedAlong(const Vector3& direction, const Intersection& rec, const ShapeGroup& root) {
    ShadowProbe probe(rec, root);
    return probe.shadowedAlong(direction);
}

bool DirectionalLight::isInShadow(const Intersection& rec, const ShapeGroup& root) const {
    // Without a direction the light arrives from nowhere: it counts as
    // shadowed everywhere, so it adds nothing and no shadow ray is cast.
    if (!hasDirection()) return true;
    return isShadowedAlong(direction_, rec, root);
}

double DirectionalLight::reach(const Intersection& rec, const ShapeGroup& root, const SampleContext& context,
                               std::size_t lightIndex) const {
    const int rays = context.shadowRays;
    if (!(angularRadius_ > 0.0) || rays <= 1 || !hasDirection()) return isInShadow(rec, root) ? 0.0 : 1.0;
    if (direction_.dot(rec.normal) > 0.0) return 0.0;  // the light arrives from behind

    // Directions spread over the cone of the light's angular radius, each
    // judged as the light along that one direction would be.
    const SampleStream stream = context.lightStream(lightIndex);
    const StratifiedCells cells(rays);
    ShadowProbe probe(rec, root);
    return shadowShare(rays, context.threshold, /*polar=*/true, [&](int k) {
        const std::uint64_t n = 2 * static_cast<std::uint64_t>(k);
        const SamplePoint2 cell = cells.point(k, stream.at(n), stream.at(n + 1));
        return !probe.shadowedAlong(conePoint(direction_, coneFrame_, cosAngularRadius_, cell));
    });
}

std::istream& DirectionalLight::read(std::istream& in) {
    if (parseLightFlags(in, "-a", angularRadius_) != 0) {
        std::cerr << "ERROR: Directional Light: flag parsing failed!" << std::endl;
        return in;
    }
    if (!(angularRadius_ >= 0.0 && angularRadius_ < 90.0)) {
        std::cerr << "ERROR: Directional Light: -a " << angularRadius_
                  << ": the angular radius must be at least 0 and below 90 degrees" << std::endl;
        angularRadius_ = 0.0;
    }
    cosAngularRadius_ = std::cos(angularRadius_ * kPi / 180.0);
    in >> color_ >> direction_;
    // A zero direction that was read is said once here rather than by every
    // shaded point.
    if (!in.fail() && !hasDirection()) {
        std::cerr << "WARNING: Directional Light: zero direction, the light adds no light" << std::endl;
        return in;
    }
    // Otherwise read, normalise (a zero direction left by a failed read
    // stays zero, and says so), then look at the stream, as the camera and
    // the spot light do.
    direction_.normalize();
    if (in.fail()) {
        std::cerr << "ERROR: Directional Light: unknown stream failure" << std::endl;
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

void DirectionalLight::setupOpenGL(unsigned id) const {
    // w = 0 makes a directional OpenGL light; its vector points back at the light.
    setupPlaceAndColor(id, -direction_[0], -direction_[1], -direction_[2], 0.0);
    glEnable(static_cast<GLenum>(id));
}
