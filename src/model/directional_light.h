// A light at infinity: it travels along one fixed direction with the same
// intensity everywhere, without attenuation ("#light_dir").
#pragma once

#include <iosfwd>

#include "math/tuple.h"
#include "model/light.h"

class DirectionalLight : public Light {
public:
    DirectionalLight() = default;

    Color3 getDiffuse(const Intersection& rec) const override;
    Color3 getSpecular(const Intersection& rec) const override;
    bool isInShadow(const Intersection& rec, const ShapeGroup& root) const override;
    std::istream& read(std::istream& in) override;
    std::ostream& write(std::ostream& out) const override;
    void setupOpenGL(unsigned id) const override;
    // A light at infinity has nothing to mark in the preview.
    void drawOpenGL() const override {}

    // The unit direction in which the light travels, towards the scene; the
    // zero vector when it was read as zero (the light then adds nothing).
    const Vector3& direction() const { return direction_; }
    bool hasDirection() const { return direction_.dot(direction_) != 0.0; }

private:
    Vector3 direction_;
};
