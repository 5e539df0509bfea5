#include "model/directional_light.h"

#include <GL/gl.h>

#include <cmath>
#include <iostream>

#include "model/intersection.h"
#include "model/material.h"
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

bool DirectionalLight::isInShadow(const Intersection& rec, const ShapeGroup& root) const {
    // Without a direction the light arrives from nowhere: it counts as
    // shadowed everywhere, so it adds nothing and no shadow ray is cast.
    if (!hasDirection()) return true;
    if (direction_.dot(rec.normal) > 0.0) return true;  // the light arrives from behind

    Intersection shadow;
    shadow.ray.setOrigin(rec.hitPoint + rec.normal * kRayEpsilon);
    shadow.ray.setDirection(-direction_);
    // The light is infinitely far away: any hit beyond the offset blocks it.
    return root.occluderDistance(shadow, kRayEpsilon, HUGE_VAL) > kRayEpsilon;
}

std::istream& DirectionalLight::read(std::istream& in) {
    if (parseNameFlag(in) != 0) {
        std::cerr << "ERROR: Directional Light: flag parsing failed!" << std::endl;
        return in;
    }
    in >> color_ >> direction_;
    if (in.fail()) {
        std::cerr << "ERROR: Directional Light: unknown stream failure" << std::endl;
        return in;
    }
    // A zero direction is said once here rather than by every shaded point.
    if (!hasDirection()) {
        std::cerr << "WARNING: Directional Light: zero direction, the light adds no light" << std::endl;
        return in;
    }
    direction_.normalize();
    return in;
}

std::ostream& DirectionalLight::write(std::ostream& out) const {
    writeHead(out, "light_dir");
    out << "  " << color_ << '\n';
    out << "  " << direction_ << '\n';
    return out;
}

void DirectionalLight::setupOpenGL(unsigned id) const {
    // w = 0 makes a directional OpenGL light; its vector points back at the light.
    setupPlaceAndColor(id, -direction_[0], -direction_[1], -direction_[2], 0.0);
    glEnable(static_cast<GLenum>(id));
}
