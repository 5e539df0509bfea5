// Helpers for the light tests: lights and materials read from directive
// text, hand-made hit records, occluder scenes read through the real scene
// reader, and a light's terms and shadows at a hit as the integrator takes
// them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "math/tuple.h"
#include "model/intersection.h"
#include "model/light.h"
#include "model/material.h"
#include "model/shape_group.h"
#include "render/sampler.h"
#include "render/visibility.h"
#include "support/capture.h"

// Reads a light from the text that follows its directive keyword.
template <typename L>
std::unique_ptr<L> readLight(const std::string& text, std::string* messages = nullptr,
                             bool* streamFailed = nullptr) {
    auto light = std::make_unique<L>();
    std::istringstream in(text);
    {
        CaptureStderr capture;
        in >> *light;
        if (messages) *messages = capture.text();
    }
    if (streamFailed) *streamFailed = in.fail();
    return light;
}

template <typename L>
std::string writeLight(const L& light) {
    std::ostringstream out;
    out << light;
    return out.str();
}

// A material from the text after "#material": colours ambient, diffuse,
// specular, emissive, then shininess, transparency, refractive index.
inline std::unique_ptr<Material> readMaterial(const std::string& text) {
    auto material = std::make_unique<Material>();
    std::istringstream in(text);
    in >> *material;
    EXPECT_FALSE(in.fail()) << text;
    return material;
}

// A hit at `point` with unit `normal`, seen along `viewDirection`.
inline Intersection hitAt(const Point3& point, const Vector3& normal, const Vector3& viewDirection,
                          const Material& material) {
    Intersection rec;
    rec.ray.setOrigin(point - viewDirection * 3.0);
    rec.ray.setDirection(viewDirection);
    rec.hitPoint = point;
    rec.normal = normal;
    rec.material = &material;
    return rec;
}

inline void expectColorNear(const Color3& actual, const Color3& expected, double tolerance = 1e-12) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// The scene text of a version-2002 file holding `body` and a material "m".
inline std::string occluderScene(const std::string& body) {
    return "#version QRBKX417FALL2002\n"
           "#material -n m -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n" +
           body + "#rayfile_end\n";
}

// The specular and diffuse terms of the light's sample at the hit, as the
// hit's material reflects them.
inline Color3 specularOf(const Light& light, const Intersection& rec) {
    return rec.material->specularTerm(rec, light.sample(rec.hitPoint));
}
inline Color3 diffuseOf(const Light& light, const Intersection& rec) {
    return rec.material->diffuseTerm(rec, light.sample(rec.hitPoint));
}

// Whether the light's centre is hidden from the hit in the scene of `root`:
// the hard shadow.
inline bool shadowedIn(const Light& light, const Intersection& rec, const ShapeGroup& root) {
    return Visibility(root).blocked(rec, light.sample(rec.hitPoint), 0);
}

// A sampler at sample 0 of pixel (column, row) with `rays` shadow rays per
// light with a size and the adaptive threshold.
inline Sampler withRays(int rays, int column = 0, int row = 0, double threshold = 0.0) {
    Sampler sampler(1, 0, rays, threshold);
    sampler.startPixel(column, row);
    return sampler;
}

// The share of the light at place `lightIndex` that reaches the hit of the
// sampler's camera ray.
inline double reachOf(const Light& light, const Intersection& rec, const ShapeGroup& root, const Sampler& sampler,
                      std::size_t lightIndex) {
    return Visibility(root).share(rec, light.sample(rec.hitPoint), lightIndex, sampler.cameraRay());
}
