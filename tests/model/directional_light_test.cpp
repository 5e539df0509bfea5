#include "model/directional_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/light_testing.h"
#include "model/point_light.h"
#include "scene/group.h"
#include "scene/scene_reading.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// Diffuse (0.5, 0.25, 1), specular (0.2, 0.4, 0.8), shininess 1 (exponent 128).
const char* kSurface = "-n s -- 0 0 0  0.5 0.25 1  0.2 0.4 0.8  0 0 0  1 0 1";

// Serve as surface normal and viewing direction: a hit seen from above takes kUp then kDown, and
// one on the underside swaps them.
const Vector3 kUp(0, 0, 1);
const Vector3 kDown(0, 0, -1);

}  // namespace

TEST(DirectionalLightRead, DirectionIsNormalisedAndWrittenBack) {
    std::string messages;
    // Starts as true so that the check below passes only if the read really clears it.
    bool failed = true;
    auto light = readLight<DirectionalLight>("-n sun -- 1 0.5 0.25  0 0 -5", &messages, &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(messages, "");
    EXPECT_STREQ(light->name(), "sun");
    EXPECT_EQ(light->direction(), Vector3(0, 0, -1));
    EXPECT_EQ(writeLight(*light), "#light_dir -n sun --\n  1 0.5 0.25\n  0 0 -1\n");

    // (3, 0, 4) has length 5, hence 0.6 0 0.8 in the output. Without a name, no -n flag is
    // written.
    auto anonymous = readLight<DirectionalLight>("-- 1 1 1  3 0 4");
    EXPECT_EQ(writeLight(*anonymous), "#light_dir --\n  1 1 1\n  0.6 0 0.8\n");
}

TEST(DirectionalLightRead, Failures) {
    std::string messages;
    bool failed = false;
    // The repeated -n makes flag parsing fail, although the numbers after it are complete.
    readLight<DirectionalLight>("-n a -n b -- 1 1 1  0 0 -1", &messages, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(messages.find("ERROR: Directional Light: flag parsing failed!\n"), std::string::npos);

    // Only one of the direction's three numbers is there.
    readLight<DirectionalLight>("-- 1 1 1  0", &messages, &failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(messages.find("ERROR: Directional Light: unknown stream failure\n"), std::string::npos);

    // A zero direction stays zero; the normalisation reports it.
    auto zero = readLight<DirectionalLight>("-- 1 1 1  0 0 0", &messages, &failed);
    EXPECT_FALSE(failed);
    EXPECT_NE(messages, "");
    EXPECT_EQ(zero->direction(), Vector3(0, 0, 0));
}

// Through the real binary: a direction the end of the file cuts off (the
// missing numbers read as 0) is normalised before the stream is looked at,
// so #light_dir reports the zero vector as #light_spot and #camera do; a
// zero direction read in full is warned about once, as the camera's is.
TEST(DirectionalLightRead, ADirectionCutOffByTheEndOfTheFileIsReportedAsEveryDirectionIs) {
    const struct {
        const char* directive;
        std::string messages;
    } cases[] = {
        {"#light_dir -- 1 1 1  0 0",
         "Cannot normalize 0-length vector \nERROR: Directional Light: unknown stream failure\n  --> scene.ray:2:25\n"},
        {"#light_spot -- 1 1 1  0 0 0  0 0",
         "Cannot normalize 0-length vector \nERROR: Spot Light: unknown stream failure\n  --> scene.ray:2:33\n"},
        {"#light_dir -- 1 1 1  0 0 0\n#rayfile_end\n",
         "WARNING: Directional Light: zero direction, the light adds no light\n  --> scene.ray:2:26\n"},
        {"#camera 0 0 5  0 0 0  0 1 0  30\n#rayfile_end\n",
         "WARNING: Camera: zero direction, the picture shows only the background\n  --> scene.ray:2:30\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directive);
        TempDir dir;
        dir.write("scene.ray", std::string("#version QRBKX417FALL2005\n") + c.directive);
        const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "out.bmp", "-z", "2", "2"}, "", dir.path());
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.stderrText.substr(0, c.messages.size()), c.messages);
    }
}

TEST(DirectionalLightTerms, DiffuseAndSpecular) {
    auto material = readMaterial(kSurface);
    auto light = readLight<DirectionalLight>("-- 1 1 0.5  0 0 -1");

    // Straight onto an upward normal: c = 1, no attenuation whatever the distance.
    const Intersection near = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    const Intersection far = hitAt(Point3(1000, -2000, 0), kUp, kDown, *material);
    expectColorNear(diffuseOf(*light, near), Color3(0.5, 0.25, 0.5));
    expectColorNear(diffuseOf(*light, far), Color3(0.5, 0.25, 0.5));
    // The viewer looks back along the mirrored light: s = 1.
    expectColorNear(specularOf(*light, near), Color3(0.2, 0.4, 0.4));

    // A slanted light: c = 0.8, and a viewer straight down sees s = 0.8.
    auto slanted = readLight<DirectionalLight>("-- 1 1 1  0 -3 -4");
    expectColorNear(diffuseOf(*slanted, near), Color3(0.4, 0.2, 0.8));
    const double s = std::pow(0.8, 128.0);
    expectColorNear(specularOf(*slanted, near), Color3(0.2 * s, 0.4 * s, 0.8 * s), 1e-15);
}

TEST(DirectionalLightShadow, FromBehindTheSurfaceIsShadowedWithoutARay) {
    auto material = readMaterial(kSurface);
    auto light = readLight<DirectionalLight>("-- 1 1 1  0 0 -1");
    const Intersection underside = hitAt(Point3(0, 0, 0), kDown, kUp, *material);
    RayFile empty;
    EXPECT_TRUE(shadowedIn(*light, underside, empty.root()));
    EXPECT_EQ(diffuseOf(*light, underside), Color3(0, 0, 0));

    const Intersection top = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    EXPECT_FALSE(shadowedIn(*light, top, empty.root()));
}

TEST(DirectionalLightShadow, AnOccluderFarBeyondEverythingStillShadows) {
    TempDir dir;
    auto material = readMaterial(kSurface);
    const Intersection rec = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    SceneRead scene = readSceneText(dir, occluderScene("#sphere -m m -- 0 0 1000000 1\n"));
    ASSERT_FALSE(scene.failed) << scene.messages;

    auto sun = readLight<DirectionalLight>("-- 1 1 1  0 0 -1");
    EXPECT_TRUE(shadowedIn(*sun, rec, scene.scene->root()));
    // A point light on the near side of the same occluder is not blocked.
    auto lamp = readLight<PointLight>("-- 1 1 1  0 0 10  1 0 0");
    EXPECT_FALSE(shadowedIn(*lamp, rec, scene.scene->root()));

    // An occluder off the light's line does not count.
    SceneRead aside = readSceneText(dir, occluderScene("#sphere -m m -- 5 0 10 1\n"));
    ASSERT_FALSE(aside.failed) << aside.messages;
    EXPECT_FALSE(shadowedIn(*sun, rec, aside.scene->root()));
}
