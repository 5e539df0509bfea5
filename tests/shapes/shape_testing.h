// Helpers for the shape tests: shapes and materials read from directive
// text, a way to hand a shape its material without a whole scene, and the
// comparisons the ray tables use.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "math/tuple.h"
#include "model/intersection.h"
#include "model/material.h"
#include "model/ray.h"
#include "support/capture.h"

// A shape that can be given its material directly, as the scene's link step
// would after finding it by name.
template <typename S>
class Linkable : public S {
public:
    void link(const Material* m) { this->material_ = m; }
};

// Reads a shape from the text that follows its directive keyword; messages
// are captured into *messages when given.
template <typename S>
std::unique_ptr<Linkable<S>> readShape(const std::string& text, std::string* messages = nullptr,
                                       bool* streamGood = nullptr) {
    auto shape = std::make_unique<Linkable<S>>();
    std::istringstream in(text);
    {
        CaptureStderr capture;
        in >> *shape;
        if (messages) *messages = capture.text();
    }
    if (streamGood) *streamGood = !in.fail();
    return shape;
}

// A material read from the text that follows "#material"; textures are
// looked for in directory.
inline std::unique_ptr<Material> readMaterial(const std::string& text, const char* directory = nullptr) {
    auto material = std::make_unique<Material>();
    material->setDirectory(directory);
    std::istringstream in(text);
    in >> *material;
    EXPECT_FALSE(in.fail()) << text;
    return material;
}

inline std::unique_ptr<Material> plainMaterial() {
    return readMaterial("-n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1");
}

// A material with a small colour texture from the image fixtures.
inline std::unique_ptr<Material> texturedMaterial() {
    return readMaterial("-n tex -t rgb24_v5_3x2.bmp -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1",
                        QV_SOURCE_DIR "/tests/image/fixtures");
}

// An intersection record for a ray set through the normalising constructor.
inline Intersection recordFor(const Point3& origin, const Vector3& direction) {
    Intersection rec;
    rec.ray = Ray(origin, direction);
    return rec;
}

inline std::string str(const Vector3& v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

constexpr double kTolerance = 1e-12;

inline void expectNear(const Point3& actual, const Point3& expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << " [" << i << "]";
}
inline void expectNear(const Vector3& actual, const Vector3& expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << " [" << i << "]";
}
inline void expectNear(const TexCoord2& actual, const TexCoord2& expected, const std::string& what) {
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << " [" << i << "]";
}

// One row of a shape's ray table: casts the ray at the linked shape and,
// unless the row expects a miss (distance < 0), compares the distance, the
// hit point, the normal, the texture coordinate, the material and entering.
inline void expectRay(const ShapeGroup& shape, const Material* material, const Point3& origin,
                      const Vector3& direction, double distance, const Vector3& normal, const TexCoord2& texCoord,
                      bool entering) {
    Intersection rec = recordFor(origin, direction);
    const double t = shape.intersect(rec);
    if (distance < 0) {
        EXPECT_EQ(t, -1.0);
        return;
    }
    EXPECT_NEAR(t, distance, kTolerance);
    Vector3 unit = direction;
    unit.normalize();
    expectNear(rec.hitPoint, origin + unit * distance, "hitPoint");
    expectNear(rec.normal, normal, "normal");
    expectNear(rec.texCoord, texCoord, "texCoord");
    EXPECT_EQ(rec.material, material);
    EXPECT_EQ(rec.entering, entering);
}

// The text a shape writes.
template <typename S>
std::string written(const S& shape) {
    std::ostringstream out;
    out << shape;
    return out.str();
}

// The message normalize prints for a zero vector.
inline std::string zeroNormalizeMessage() {
    CaptureStderr capture;
    Vector3 zero;
    zero.normalize();
    return capture.text();
}
