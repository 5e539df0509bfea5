#include "model/point_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/light_testing.h"
#include "scene/group.h"
#include "scene/scene_reading.h"
#include "support/temp_dir.h"

namespace {

// White diffuse, specular (0.3, 0.6, 0.9), shininess 0.5 (exponent 64).
const char* kSurface = "-n s -- 0 0 0  1 1 1  0.3 0.6 0.9  0 0 0  0.5 0 1";

const Vector3 kUp(0, 0, 1);
const Vector3 kDown(0, 0, -1);

}  // namespace

TEST(PointLightRead, AttenuationCoefficients) {
    struct Case {
        const char* text;
        double constant, linear, quadratic;
    };
    const Case cases[] = {
        {"-- 1 1 1  0 5 5  0 0 0", 1, 0, 0},      // no attenuation at all means none
        {"-- 1 1 1  0 5 5  -1 0 2", 0, 0, 2},     // negative terms become 0
        {"-- 1 1 1  0 5 5  -1 -2 -3", 1, 0, 0},   // ... and all zero again gives 1 0 0
        {"-- 1 1 1  0 5 5  0.5 0.25 0.125", 0.5, 0.25, 0.125},
    };
    for (const Case& c : cases) {
        std::string messages;
        bool failed = true;
        auto light = readLight<PointLight>(c.text, &messages, &failed);
        EXPECT_FALSE(failed) << c.text;
        EXPECT_EQ(messages, "") << c.text;
        EXPECT_EQ(light->constantAttenuation(), c.constant) << c.text;
        EXPECT_EQ(light->linearAttenuation(), c.linear) << c.text;
        EXPECT_EQ(light->quadraticAttenuation(), c.quadratic) << c.text;
    }
}

TEST(PointLightRead, FieldsNameAndWrittenForm) {
    auto named = readLight<PointLight>("-n lamp -- 1 0.5 0  0 5 -2.5  1 0.5 0.25");
    EXPECT_STREQ(named->name(), "lamp");
    EXPECT_EQ(named->color(), Color3(1, 0.5, 0));
    EXPECT_EQ(named->position(), Point3(0, 5, -2.5));
    EXPECT_EQ(writeLight(*named), "#light_point -n lamp --\n  1 0.5 0\n  0 5 -2.5\n  1 0.5 0.25\n");

    auto anonymous = readLight<PointLight>("-- 1 1 1  0 0 0  0 0 0");
    EXPECT_EQ(writeLight(*anonymous), "#light_point --\n  1 1 1\n  0 0 0\n  1 0 0\n");

    // The written form reads back to the same light.
    auto again = readLight<PointLight>(writeLight(*named).substr(std::string("#light_point").size()));
    EXPECT_STREQ(again->name(), "lamp");
    EXPECT_EQ(again->position(), named->position());
    EXPECT_EQ(again->quadraticAttenuation(), 0.25);
}

TEST(PointLightRead, Failures) {
    std::string messages;
    bool failed = false;
    readLight<PointLight>("-n a -n b -- 1 1 1  0 0 0  1 0 0", &messages, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(messages.find("ERROR: Point Light: flag parsing failed!\n"), std::string::npos) << messages;

    readLight<PointLight>("-- 1 1 1  0 0", &messages, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(messages.find("ERROR: Point Light: unknown stream failure\n"), std::string::npos) << messages;
}

TEST(PointLightTerms, DiffuseStraightAboveIsTheFullColourAttenuated) {
    auto material = readMaterial(kSurface);
    const Intersection rec = hitAt(Point3(0, 0, 0), kUp, kDown, *material);

    auto unattenuated = readLight<PointLight>("-- 1 1 1  0 0 2  1 0 0");
    expectColorNear(diffuseOf(*unattenuated, rec), Color3(1, 1, 1));

    // a = 1 + 0.5 * 2 + 0.25 * 4 = 3, and the light's colour filters the surface's.
    auto attenuated = readLight<PointLight>("-- 0.9 0.6 0.3  0 0 2  1 0.5 0.25");
    expectColorNear(diffuseOf(*attenuated, rec), Color3(0.3, 0.2, 0.1));

    // At 60 degrees from the normal the cosine is one half.
    auto slanted = readLight<PointLight>("-- 1 1 1  0 1.7320508075688772 1  1 0 0");
    expectColorNear(diffuseOf(*slanted, rec), Color3(0.5, 0.5, 0.5), 1e-12);
}

TEST(PointLightTerms, SpecularAlongTheMirrorDirectionAndOffIt) {
    auto material = readMaterial(kSurface);
    auto light = readLight<PointLight>("-- 1 1 1  0 3 4  1 0 0");

    // The light's mirror direction about the normal is (0, -0.6, 0.8); a
    // viewer looking back along it gets s = 1 and the whole specular colour.
    const Intersection mirror = hitAt(Point3(0, 0, 0), kUp, Vector3(0, 0.6, -0.8), *material);
    expectColorNear(specularOf(*light, mirror), Color3(0.3, 0.6, 0.9), 1e-12);

    // Looking straight down, s = 0.8 and the exponent is 128 * 0.5.
    const Intersection down = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    const double s = std::pow(0.8, 64.0);
    expectColorNear(specularOf(*light, down), Color3(0.3 * s, 0.6 * s, 0.9 * s), 1e-15);

    // A view more than 90 degrees away from the mirror direction gets nothing.
    const Intersection away = hitAt(Point3(0, 0, 0), kUp, Vector3(0, -1, 0), *material);
    EXPECT_EQ(specularOf(*light, away), Color3(0, 0, 0));
}

TEST(PointLightShadow, BehindTheSurfaceShadowsWithoutARay) {
    auto material = readMaterial(kSurface);
    RayFile empty;
    auto light = readLight<PointLight>("-- 1 1 1  0 0 -5  1 0 0");
    const Intersection rec = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    EXPECT_TRUE(shadowedIn(*light, rec, empty.root()));
    EXPECT_EQ(diffuseOf(*light, rec), Color3(0, 0, 0));
}

TEST(PointLightShadow, TangentPlaneIsLitBlackButStillCastsItsRay) {
    TempDir dir;
    auto material = readMaterial(kSurface);
    auto light = readLight<PointLight>("-- 1 1 1  5 0 0  1 0 0");
    const Intersection rec = hitAt(Point3(0, 0, 0), kUp, kDown, *material);

    const Color3 diffuse = diffuseOf(*light, rec);
    EXPECT_EQ(diffuse, Color3(0, 0, 0));

    RayFile empty;
    EXPECT_FALSE(shadowedIn(*light, rec, empty.root()));
    // An occluder on the tangent line between the hit and the light.
    SceneRead blocked = readSceneText(dir, occluderScene("#sphere -m m -- 2.5 0 0.00001 0.5\n"));
    ASSERT_FALSE(blocked.failed) << blocked.messages;
    EXPECT_TRUE(shadowedIn(*light, rec, blocked.scene->root()));
}

TEST(PointLightShadow, OnlyOccludersBetweenTheHitAndTheLightCount) {
    TempDir dir;
    auto material = readMaterial(kSurface);
    auto light = readLight<PointLight>("-- 1 1 1  0 0 5  1 0 0");
    const Intersection rec = hitAt(Point3(0, 0, 0), kUp, kDown, *material);

    struct Case {
        const char* sphere;
        bool shadowed;
    };
    const Case cases[] = {
        {"#sphere -m m -- 0 0 2.5 1\n", true},       // halfway
        {"#sphere -m m -- 0 0 5.999 1\n", true},     // its surface just before the light
        {"#sphere -m m -- 0 0 6.001 1\n", false},    // just beyond the light
        {"#sphere -m m -- 0 0 1000000 1\n", false},  // far beyond everything
        {"#sphere -m m -- 0 0 -3 1\n", false},       // behind the surface
    };
    for (const Case& c : cases) {
        SceneRead scene = readSceneText(dir, occluderScene(c.sphere));
        ASSERT_FALSE(scene.failed) << scene.messages;
        EXPECT_EQ(shadowedIn(*light, rec, scene.scene->root()), c.shadowed) << c.sphere;
    }
}

TEST(PointLightShadow, LightDistanceIsComparedInSinglePrecision) {
    TempDir dir;
    auto material = readMaterial(kSurface);
    // The light is 0.1 above the hit; in single precision that distance is
    // 0.100000001490116. The occluder's surface lies 1e-9 beyond 0.1 along
    // the shadow ray: beyond the light in double precision, before it in
    // single precision.
    auto light = readLight<PointLight>("-- 1 1 1  0 0 0.1  1 0 0");
    const Intersection rec = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    SceneRead scene = readSceneText(dir, occluderScene("#sphere -m m -- 0 0 1.100010001 1\n"));
    ASSERT_FALSE(scene.failed) << scene.messages;
    EXPECT_TRUE(shadowedIn(*light, rec, scene.scene->root()));
}
