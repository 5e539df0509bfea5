// The fixed-function OpenGL light of each kind of scene light, values in
// single precision, and the mark a light with a position leaves: the current
// colour set to its colour with lighting off for the call.
#pragma once

#include "model/light.h"

class LightSetup : public LightVisitor {
public:
    // Sets up and enables OpenGL light `id` (GL_LIGHT0 + index) for each
    // light visited.
    explicit LightSetup(unsigned id) : id_(id) {}

    // Position (-direction, 0): a light at infinity, its vector pointing
    // back at the light; diffuse and specular the light's colour, alpha 0;
    // no attenuation, no mark.
    void visit(const DirectionalLight& light) override;
    // Position (x, y, z, 1), the colours as above and the attenuation.
    void visit(const PointLight& light) override;
    // As the point light, with the axis, the cut-off angle in degrees and
    // the drop-off rate clamped to [0, 1] as the exponent (OpenGL takes it
    // unscaled; the tracer uses 128 times the rate).
    void visit(const SpotLight& light) override;

private:
    unsigned id_;
};
