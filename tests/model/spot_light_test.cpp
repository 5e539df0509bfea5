#include "model/spot_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/light_testing.h"
#include "scene/group.h"
#include "scene/scene_reading.h"
#include "support/temp_dir.h"

namespace {

constexpr double kPi = 3.141592653589793;

// White diffuse and specular, shininess 0.5 (exponent 64).
const char* kSurface = "-n s -- 0 0 0  1 1 1  1 1 1  0 0 0  0.5 0 1";

const Vector3 kUp(0, 0, 1);
const Vector3 kDown(0, 0, -1);

// A hit on the plane z = 0 at angle `degrees` off the axis of a spot light
// that sits at (0, 0, 1) and points straight down.
Point3 pointOffAxis(double degrees) { return Point3(std::tan(degrees * kPi / 180.0), 0, 0); }

}  // namespace

TEST(SpotLightRead, FieldsAndWrittenForm) {
    std::string messages;
    bool failed = true;
    auto light = readLight<SpotLight>("-n spot -- 1 1 0.5  0 4 0  0 -2 0  0 0 0  30 0.25", &messages, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(messages, "");
    EXPECT_STREQ(light->name(), "spot");
    EXPECT_EQ(light->direction(), Vector3(0, -1, 0));
    EXPECT_DOUBLE_EQ(light->cutoffAngle(), kPi / 6.0);
    EXPECT_EQ(light->dropOffRate(), 0.25);
    // Coefficients are kept as read, even all zero or negative.
    EXPECT_EQ(light->constantAttenuation(), 0.0);
    auto negative = readLight<SpotLight>("-- 1 1 1  0 0 0  0 0 -1  -1 0 2  45 0");
    EXPECT_EQ(negative->constantAttenuation(), -1.0);
    EXPECT_EQ(negative->quadraticAttenuation(), 2.0);

    EXPECT_EQ(writeLight(*light), "#light_spot -n spot --\n  1 1 0.5\n  0 4 0\n  0 -1 0\n  0 0 0\n  30 0.25\n");
    auto anonymous = readLight<SpotLight>("-- 1 1 1  0 0 0  0 0 -1  1 0 0  45 0");
    EXPECT_EQ(writeLight(*anonymous).substr(0, 16), "#light_spot --\n ");
}

TEST(SpotLightRead, Failures) {
    std::string messages;
    bool failed = false;
    readLight<SpotLight>("-n a -n b -- 1 1 1  0 0 0  0 0 -1  1 0 0  45 0", &messages, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(messages.find("ERROR: Spot Light: flag parsing failed!\n"), std::string::npos);

    readLight<SpotLight>("-- 1 1 1  0 0 0  0 0 -1  1 0 0  45", &messages, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(messages.find("ERROR: Spot Light: unknown stream failure\n"), std::string::npos);
}

TEST(SpotLightCone, TheEdgeCountsAsInside) {
    auto material = readMaterial(kSurface);
    // A cut-off of 0 degrees: only the axis itself, where k = 1 = cos 0 exactly.
    auto needle = readLight<SpotLight>("-- 1 1 1  0 0 1  0 0 -1  1 0 0  0 1");
    const Intersection onAxis = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    expectColorNear(diffuseOf(*needle, onAxis), Color3(1, 1, 1));
    expectColorNear(specularOf(*needle, onAxis), Color3(1, 1, 1));
    const Intersection beside = hitAt(pointOffAxis(0.01), kUp, kDown, *material);
    EXPECT_EQ(diffuseOf(*needle, beside), Color3(0, 0, 0));
    EXPECT_EQ(specularOf(*needle, beside), Color3(0, 0, 0));

    // A 30 degree cone: just inside is lit, just outside black in both terms.
    auto spot = readLight<SpotLight>("-- 1 1 1  0 0 1  0 0 -1  1 0 0  30 0");
    const Intersection inside = hitAt(pointOffAxis(29.99), kUp, kDown, *material);
    const Intersection outside = hitAt(pointOffAxis(30.01), kUp, kDown, *material);
    EXPECT_GT(diffuseOf(*spot, inside)[0], 0.0);
    EXPECT_EQ(diffuseOf(*spot, outside), Color3(0, 0, 0));
    // Seen along the light's mirror direction, where s = 1.
    const double x = pointOffAxis(30.01)[0];
    const Intersection mirrorView = hitAt(pointOffAxis(30.01), kUp, Vector3(-x, 0, -1), *material);
    EXPECT_EQ(specularOf(*spot, mirrorView), Color3(0, 0, 0));
}

TEST(SpotLightCone, FallOffAndDropOffZero) {
    auto material = readMaterial(kSurface);
    const Intersection onAxis = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    const Intersection at20 = hitAt(pointOffAxis(20), kUp, kDown, *material);
    const double k = std::cos(20 * kPi / 180.0);  // the spot factor, and the diffuse cosine
    const double distance = 1.0 / k;

    // Drop-off 0: a uniformly lit cone, f = 1; only the cosine and attenuation remain.
    auto flat = readLight<SpotLight>("-- 1 1 1  0 0 1  0 0 -1  0 0 1  40 0");
    expectColorNear(diffuseOf(*flat, at20), Color3(1, 1, 1) * (k / (distance * distance)), 1e-12);

    // Drop-off 0.5: f = k^64 off the axis, exactly 1 on it.
    auto soft = readLight<SpotLight>("-- 1 1 1  0 0 1  0 0 -1  1 0 0  40 0.5");
    expectColorNear(diffuseOf(*soft, onAxis), Color3(1, 1, 1));
    const double f = std::pow(k, 64.0);
    expectColorNear(diffuseOf(*soft, at20), Color3(1, 1, 1) * (f * k), 1e-12);

    // Coefficients 0 0 0 are used as a = 1.
    auto none = readLight<SpotLight>("-- 0.5 0.5 0.5  0 0 1  0 0 -1  0 0 0  40 0");
    expectColorNear(diffuseOf(*none, onAxis), Color3(0.5, 0.5, 0.5));
}

TEST(SpotLightCone, AWideConeBehindTheLightGivesNoLightRatherThanNaN) {
    auto material = readMaterial(kSurface);
    // 120 degree cut-off: a hit behind the light's plane (k < 0) is inside
    // the cone, where k^(128 * 0.1) has no real value.
    auto wide = readLight<SpotLight>("-- 1 1 1  0 0 1  1 0 0  1 0 0  120 0.1");
    const Intersection behind = hitAt(Point3(-0.5, 0, 0), kUp, kDown, *material);
    const Color3 diffuse = diffuseOf(*wide, behind);
    EXPECT_EQ(diffuse, Color3(0, 0, 0));
}

TEST(SpotLightShadow, ThePointLightTestWhateverTheCone) {
    TempDir dir;
    auto material = readMaterial(kSurface);
    // The cone points away from the hit: the contributions are black, yet
    // the shadow test still runs and sees the occluder.
    auto spot = readLight<SpotLight>("-- 1 1 1  0 0 5  0 0 1  1 0 0  10 0");
    const Intersection rec = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    EXPECT_EQ(diffuseOf(*spot, rec), Color3(0, 0, 0));

    RayFile empty;
    EXPECT_FALSE(shadowedIn(*spot, rec, empty.root()));
    SceneRead between = readSceneText(dir, occluderScene("#sphere -m m -- 0 0 2.5 1\n"));
    ASSERT_FALSE(between.failed) << between.messages;
    EXPECT_TRUE(shadowedIn(*spot, rec, between.scene->root()));
    SceneRead beyond = readSceneText(dir, occluderScene("#sphere -m m -- 0 0 7 1\n"));
    ASSERT_FALSE(beyond.failed) << beyond.messages;
    EXPECT_FALSE(shadowedIn(*spot, rec, beyond.scene->root()));

    auto under = readLight<SpotLight>("-- 1 1 1  0 0 -5  0 0 1  1 0 0  10 0");
    EXPECT_TRUE(shadowedIn(*under, rec, empty.root()));
}
