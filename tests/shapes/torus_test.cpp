// Torus: reading and its messages, the written form, ray hits through the
// quartic with the root order and the gradient normal, texture coordinates,
// and the behaviour without a material.
#include "shapes/torus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/light.h"
#include "render/visibility.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "scene/scene_reading.h"
#include "shape_testing.h"

namespace {

struct TorusRay {
    const char* what;
    Point3 origin;
    Vector3 direction;
    double distance;  // -1 for a miss
    Vector3 normal;
    TexCoord2 texCoord;
    bool entering;
};

// Major radius 2 and minor radius 0.5 around the origin.
constexpr const char* kTorus = "-m red -t -- 0 0 0  2  0.5";

const TorusRay kRays[] = {
    // Roots 7.5, 8.5, 11.5, 12.5: the nearest, on the outer equator at -x.
    {"from -x along +x", {-10, 0, 0}, {1, 0, 0}, 7.5, {-1, 0, 0}, {0.5, 0.5}, true},
    // Roots -2.5, -1.5, 1.5, 2.5: the first positive one, on the inner
    // equator, entered from the hole; the normal points back towards the
    // axis.
    {"from the centre along +x", {0, 0, 0}, {1, 0, 0}, 1.5, {-1, 0, 0}, {0, 0}, true},
    {"down the axis through the hole", {0, 0, 10}, {0, 0, -1}, -1, {}, {}, false},
    {"down onto the top of the tube", {2, 0, 10}, {0, 0, -1}, 9.5, {0, 0, 1}, {0, 0.75}, true},
    {"up onto the bottom of the tube", {0, 2, -10}, {0, 0, 1}, 9.5, {0, 0, -1}, {0.25, 0.25}, true},
    {"from +x along -x", {10, 0, 0}, {-1, 0, 0}, 7.5, {1, 0, 0}, {0, 0.5}, true},
    // From inside the tube the wall ahead is the outer one.
    {"inside the tube", {0, -2, 0}, {0, -1, 0}, 0.5, {0, -1, 0}, {0.75, 0.5}, false},
    {"above the torus", {-10, 0, 1}, {1, 0, 0}, -1, {}, {}, false},
};

TEST(TorusTest, RayTable) {
    const auto material = plainMaterial();
    auto torus = readShape<Torus>(kTorus);
    torus->link(material.get());
    for (const TorusRay& c : kRays) {
        SCOPED_TRACE(c.what);
        Intersection rec = recordFor(c.origin, c.direction);
        const double t = torus->intersect(rec);
        if (c.distance < 0) {
            EXPECT_EQ(t, -1.0);
            continue;
        }
        // The quartic's closed form is accurate to a few digits less than
        // the quadratic's.
        EXPECT_NEAR(t, c.distance, 1e-7);
        Vector3 direction = c.direction;
        direction.normalize();
        const Point3 expectedHit = c.origin + direction * c.distance;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(rec.hitPoint[i], expectedHit[i], 1e-7) << "hitPoint " << i;
            EXPECT_NEAR(rec.normal[i], c.normal[i], 1e-6) << "normal " << i;
        }
        for (int i = 0; i < 2; ++i) EXPECT_NEAR(rec.texCoord[i], c.texCoord[i], 1e-6) << "texCoord " << i;
        EXPECT_EQ(rec.material, material.get());
        EXPECT_EQ(rec.entering, c.entering);
    }
}

TEST(TorusTest, OffCentre) {
    const auto material = plainMaterial();
    auto torus = readShape<Torus>("-m red -- 10 0 -1  2  0.5");
    torus->link(material.get());
    Intersection rec = recordFor(Point3(0, 0, -1), Vector3(1, 0, 0));
    rec.texCoord = TexCoord2(7, 7);
    EXPECT_NEAR(torus->intersect(rec), 7.5, 1e-7);
    EXPECT_NEAR(rec.normal[0], -1, 1e-6);
    // Neither textured nor bump-mapped: the texture coordinate is left alone.
    expectNear(rec.texCoord, TexCoord2(7, 7), "texCoord");
}

TEST(TorusTest, WriteThenRead) {
    auto torus = readShape<Torus>("-t -m red -u 2 -n ring -- 1 2 3  4  0.25");
    const std::string text = written(*torus);
    EXPECT_EQ(text, "#torus -m red -n ring -t -u 2 --\n  1 2 3\n  4\n  0.25\n");

    const std::string keyword = "#torus";
    ASSERT_EQ(text.compare(0, keyword.size(), keyword), 0);
    auto again = readShape<Torus>(text.substr(keyword.size()));
    EXPECT_STREQ(again->name(), "ring");
    EXPECT_STREQ(again->materialName(), "red");
    EXPECT_TRUE(again->textured());
    EXPECT_TRUE(again->bumpMapped());
    EXPECT_EQ(again->bumpScale(), 2.0);
    EXPECT_EQ(again->center(), Point3(1, 2, 3));
    EXPECT_EQ(again->majorRadius(), 4.0);
    EXPECT_EQ(again->minorRadius(), 0.25);
    EXPECT_EQ(written(*again), text);
}

TEST(TorusTest, ReadingFailures) {
    std::string messages;
    bool good = true;
    // -c belongs to the cylinder and the cone; the torus warns and then
    // stumbles over the material name that follows.
    auto stray = readShape<Torus>("-c red -m red -- 0 0 0 2 1", &messages, &good);
    EXPECT_FALSE(good);
    EXPECT_EQ(messages,
              "WARNING: ignoring unrecognized flag: -c\nERROR: unexpected symbol: red\n"
              "ERROR: Torus: flag parsing failed!\n");
    EXPECT_EQ(stray->majorRadius(), 0.0);
    EXPECT_EQ(stray->minorRadius(), 0.0);

    auto cutOff = readShape<Torus>("-m red -- 0 0 0 2", &messages, &good);
    EXPECT_FALSE(good);
    EXPECT_EQ(messages, "ERROR: Torus: unknown stream error\n");
}

TEST(TorusTest, UnlinkedIsEmpty) {
    auto torus = readShape<Torus>(kTorus);
    Intersection rec = recordFor(Point3(-10, 0, 0), Vector3(1, 0, 0));
    EXPECT_EQ(torus->intersect(rec), -1.0);
    EXPECT_EQ(rec.material, nullptr);
}

}  // namespace

namespace {

// Inside the tube a zero direction would make the quartic's leading
// coefficient (|d|^2, taken as 1) wrong and report a hit; it meets nothing.
TEST(TorusTest, ZeroDirectionMeetsNothing) {
    const auto material = plainMaterial();
    auto torus = readShape<Torus>(kTorus);
    torus->link(material.get());
    Intersection rec;
    rec.ray.origin = Point3(2, 0, 0);
    CaptureStderr capture;
    EXPECT_EQ(torus->intersect(rec), -1.0);
    EXPECT_EQ(capture.text(), "");
}

// The three shapes read through the scene reader, linked to a material
// defined after them, hit through the root group, and written back.
TEST(TorusTest, AxialShapesInAScene) {
    TempDir dir;
    const std::string text =
        "#version QRBKX417FALL2002\n"
        "#camera 0 0 20  0 0 -1  0 1 0  30\n"
        "#cylinder -m gold -c -- -10 0 0  1  2\n"
        "#cone -m gold -- 10 0 0  1  2\n"
        "#torus -m gold -n ring -- 0 0 0  2  0.5\n" +
        redMaterial("gold") + "#rayfile_end\n";
    const SceneRead read = readSceneText(dir, text);
    ASSERT_EQ(read.messages, "");
    ASSERT_FALSE(read.failed);
    const RayFile& scene = *read.scene;
    ASSERT_EQ(scene.root().children().size(), 3u);

    struct Case {
        Point3 origin;
        Vector3 direction;
        double distance;
        Vector3 normal;
    };
    const Case cases[] = {
        {{-10, 0, 10}, {0, 0, -1}, 8, {0, 0, 1}},  // the cylinder's top disk
        {{5, 0, 1}, {1, 0, 0}, 4.5, {-0.5 / std::sqrt(0.3125), 0, 0.25 / std::sqrt(0.3125)}},  // the cone
        {{2, 0, 10}, {0, 0, -1}, 9.5, {0, 0, 1}},  // the torus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.normal));
        Intersection rec = recordFor(c.origin, c.direction);
        EXPECT_NEAR(scene.root().intersect(rec), c.distance, 1e-7);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(rec.normal[i], c.normal[i], 1e-6);
        ASSERT_NE(rec.material, nullptr);
        EXPECT_STREQ(rec.material->name(), "gold");
    }

    const std::string first = writeScene(scene);
    for (const char* directive : {"#cylinder -m gold -c --\n  -10 0 0\n  1\n  2\n", "#cone -m gold --\n  10 0 0\n  1\n  2\n",
                                  "#torus -m gold -n ring --\n  0 0 0\n  2\n  0.5\n"})
        EXPECT_NE(first.find(directive), std::string::npos) << directive;
    const SceneRead again = readSceneText(dir, first, "again.ray");
    EXPECT_EQ(again.messages, "");
    EXPECT_EQ(writeScene(*again.scene), first);
}

}  // namespace

namespace {

// The surface function of the torus: zero on the surface, negative inside
// the tube.
double torusFunction(const Point3& p, const Point3& centre, double major, double minor) {
    const Vector3 w(centre, p);
    const double s = w.dot(w) - major * major - minor * minor;
    return s * s - 4 * major * major * (minor * minor - w[2] * w[2]);
}

// Every point of a torus that faces a light high above the plane of its ring
// is lit: no part of the ring stands between such a point and the light. The
// shadow ray leaves the surface 0.00001 along the normal, so a root of the
// quartic found slightly off the true one (just past that offset instead of
// at the surface itself) would shadow the torus by itself in dotted lines.
TEST(TorusTest, LitTorusCastsNoShadowOnItself) {
    TempDir dir;
    const SceneRead read = readSceneText(dir,
                                         "#version QRBKX417FALL2002\n"
                                         "#camera 0 0 8  0 0 -1  0 1 0  25\n"
                                         "#light_point -- 1 1 1  -4 6 8  1 0 0\n"
                                         "#material -n m -- 0.1 0.1 0.1  0.8 0.8 0.8  0 0 0  0 0 0  0 0 1\n"
                                         "#torus -m m -- 1.8 -1.2 0 0.8 0.3\n#rayfile_end\n");
    ASSERT_EQ(read.messages, "");
    const RayFile& scene = *read.scene;
    ASSERT_EQ(scene.lights().size(), 1u);
    const Light& light = *scene.lights()[0];
    const Point3 centre(1.8, -1.2, 0);
    const Point3 lightAt(-4, 6, 8);

    int lit = 0;
    int shadowed = 0;
    std::string first;
    // Rays from the camera through a fine grid over the torus.
    for (int i = 0; i <= 100; ++i) {
        for (int j = 0; j <= 100; ++j) {
            const Point3 target(centre[0] - 1.15 + 0.023 * i, centre[1] - 1.15 + 0.023 * j, 0.0);
            Intersection rec = recordFor(Point3(0, 0, 8), Vector3(Point3(0, 0, 8), target));
            if (scene.root().intersect(rec) < 0) continue;
            EXPECT_NEAR(torusFunction(rec.hitPoint, centre, 0.8, 0.3), 0.0, 1e-9);
            if (Vector3(rec.hitPoint, lightAt).dot(rec.normal) <= 0.0) continue;  // faces away
            ++lit;
            if (Visibility(scene.root()).blocked(rec, light.sample(rec.hitPoint), 0)) {
                if (shadowed++ == 0) first = str(Vector3(Point3(), rec.hitPoint));
            }
        }
    }
    EXPECT_GT(lit, 2000);
    EXPECT_EQ(shadowed, 0) << "first at " << first;
}

}  // namespace
