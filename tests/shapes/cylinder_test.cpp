// Cylinder: reading and its messages, the written form, ray hits with their
// thresholds and tie-breaks, texture coordinates, the bump frame, and the
// behaviour without a material.
#include "shapes/cylinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shapes/axial_geometry.h"
#include "shape_testing.h"

namespace {

struct CylinderRay {
    const char* what;
    const char* directive;  // text after "#cylinder"
    Point3 origin;
    Vector3 direction;
    double distance;  // -1 for a miss
    Vector3 normal;
    TexCoord2 texCoord;
    bool entering;
};

// A cylinder of radius 1 rising from the origin to z = 2.
constexpr const char* kOpen = "-m red -t -- 0 0 0  1  2";
constexpr const char* kCapped = "-m red -t -c -- 0 0 0  1  2";

const double kRoot2 = std::sqrt(2.0);

const CylinderRay kRays[] = {
    // Looking down through the open top: the near wall is crossed above the
    // top at z = 3, the far wall at z = 1; the normal points outward, away
    // from the viewer's side.
    {"open top, inner far wall", kOpen, {2, 0, 4}, {-1, 0, -1}, 3 * kRoot2, {-1, 0, 0}, {0.25, 0.5}, false},
    {"capped top disk", kCapped, {2, 0, 4}, {-1, 0, -1}, 2 * kRoot2, {0, 0, 1}, {0.5, 1}, true},
    {"along the axis, open", kOpen, {0.5, 0, 5}, {0, 0, -1}, -1, {}, {}, false},
    {"along the axis down, capped", kCapped, {0.5, 0, 5}, {0, 0, -1}, 3, {0, 0, 1}, {0.75, 1}, true},
    {"along the axis up, capped", kCapped, {0.5, 0, -5}, {0, 0, 1}, 5, {0, 0, -1}, {0.75, 0}, true},
    {"starting on the wall", kOpen, {1, 0, 1}, {-1, 0, 0}, 2, {-1, 0, 0}, {0.25, 0.5}, false},
    {"wall at z = 0", kOpen, {-5, 0, 0}, {1, 0, 0}, 4, {-1, 0, 0}, {0.25, 0}, true},
    {"wall at z = h", kOpen, {-5, 0, 2}, {1, 0, 0}, 4, {-1, 0, 0}, {0.25, 1}, true},
    // 2.0000001 rounds to 2 in single precision, 2.0000003 does not.
    {"wall just above h, rounded down", kOpen, {-5, 0, 2.0000001}, {1, 0, 0}, 4, {-1, 0, 0}, {0.25, 1}, true},
    {"wall above h in single precision", kOpen, {-5, 0, 2.0000003}, {1, 0, 0}, -1, {}, {}, false},
    {"through the rim of the top disk", kCapped, {1, 0, 5}, {0, 0, -1}, -1, {}, {}, false},
    {"wall towards +y", kOpen, {0, 5, 1}, {0, -1, 0}, 4, {0, 1, 0}, {0, 0.5}, true},
    {"wall towards +x", kOpen, {5, 0, 1}, {-1, 0, 0}, 4, {1, 0, 0}, {0.75, 0.5}, true},
    {"behind the ray", kCapped, {5, 0, 1}, {1, 0, 0}, -1, {}, {}, false},
    {"off-centre cylinder", "-m red -t -- 10 0 -1  2  2", {0, 0, 0}, {1, 0, 0}, 8, {-1, 0, 0}, {0.25, 0.5}, true},
};

TEST(CylinderTest, RayTable) {
    const auto material = plainMaterial();
    for (const CylinderRay& c : kRays) {
        SCOPED_TRACE(c.what);
        auto cylinder = readShape<Cylinder>(c.directive);
        cylinder->link(material.get());
        expectRay(*cylinder, material.get(), c.origin, c.direction, c.distance, c.normal, c.texCoord, c.entering);
    }
}

// A ray aimed at the rim of the top disk, where rounding puts the disk point
// just inside the rim and the wall root at exactly the same distance: the
// disk wins the tie.
TEST(CylinderTest, CapWinsTieWithWall) {
    const auto material = plainMaterial();
    auto cylinder = readShape<Cylinder>(kCapped);
    cylinder->link(material.get());
    const Point3 origin(-3, 0, 3.157);
    Intersection rec = recordFor(origin, Vector3(2, 0, 2 - 3.157));

    // The tie really is exact for this ray, with the direction as the
    // cylinder normalizes it.
    Vector3 d = rec.ray.direction;
    d.normalize();
    double roots[2] = {0, 0};
    ASSERT_EQ(ascendingRoots(d[0] * d[0], 2 * origin[0] * d[0], origin[0] * origin[0] - 1, roots), 2);
    const double capT = (2 - origin[2]) / d[2];
    const Point3 onDisk = origin + d * capT;
    ASSERT_EQ(roots[0], capT);
    ASSERT_LT(onDisk[0] * onDisk[0] + onDisk[1] * onDisk[1], 1.0);

    EXPECT_EQ(cylinder->intersect(rec), capT);
    expectNear(rec.normal, Vector3(0, 0, 1), "normal");
}

TEST(CylinderTest, TextureCoordinateOnlyWhenTexturedOrBumpMapped) {
    const auto material = plainMaterial();
    for (const char* directive : {"-m red -- 0 0 0 1 2", "-m red -u 0.5 -- 0 0 0 1 2"}) {
        SCOPED_TRACE(directive);
        auto cylinder = readShape<Cylinder>(directive);
        cylinder->link(material.get());
        Intersection rec = recordFor(Point3(5, 0, 1), Vector3(-1, 0, 0));
        rec.texCoord = TexCoord2(7, 7);
        ASSERT_EQ(cylinder->intersect(rec), 4);
        const bool mapped = cylinder->bumpMapped();
        expectNear(rec.texCoord, mapped ? TexCoord2(0.75, 0.5) : TexCoord2(7, 7), "texCoord");
    }
}

TEST(CylinderTest, BumpFrame) {
    struct Case {
        Vector3 normal, tangentV, tangentU;
    };
    const Case cases[] = {
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},   // top disk
        {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},   // bottom disk
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    // wall towards +x
        {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},   // wall towards -y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.normal));
        Vector3 tangentV, tangentU;
        axialBumpFrame(c.normal, tangentV, tangentU);
        expectNear(tangentV, c.tangentV, "tangentV");
        expectNear(tangentU, c.tangentU, "tangentU");
    }
}

TEST(CylinderTest, WriteThenRead) {
    auto cylinder = readShape<Cylinder>("-n can -m red -t -u 0.25 -c -- 1 2 3  0.5  4.5");
    const std::string text = written(*cylinder);
    EXPECT_EQ(text, "#cylinder -m red -n can -t -u 0.25 -c --\n  1 2 3\n  0.5\n  4.5\n");

    const std::string keyword = "#cylinder";
    ASSERT_EQ(text.compare(0, keyword.size(), keyword), 0);
    auto again = readShape<Cylinder>(text.substr(keyword.size()));
    EXPECT_STREQ(again->name(), "can");
    EXPECT_STREQ(again->materialName(), "red");
    EXPECT_TRUE(again->textured());
    EXPECT_TRUE(again->bumpMapped());
    EXPECT_EQ(again->bumpScale(), 0.25);
    EXPECT_TRUE(again->caps());
    EXPECT_EQ(again->center(), Point3(1, 2, 3));
    EXPECT_EQ(again->radius(), 0.5);
    EXPECT_EQ(again->height(), 4.5);
    EXPECT_EQ(written(*again), text);
}

TEST(CylinderTest, MinimalWrittenHead) {
    auto cylinder = readShape<Cylinder>("-m red -u 0 -- 0 0 0 1 1");
    EXPECT_FALSE(cylinder->bumpMapped());
    EXPECT_EQ(written(*cylinder), "#cylinder -m red --\n  0 0 0\n  1\n  1\n");
}

TEST(CylinderTest, ReadingFailures) {
    std::string messages;
    bool good = true;
    auto noMaterial = readShape<Cylinder>("-c -- 0 0 0 1 2", &messages, &good);
    EXPECT_FALSE(good);
    EXPECT_EQ(messages, "ERROR: missing required flag: -m\nERROR: Cylinder: flag parsing failed!\n");
    // Nothing after the flags was read, and the fields kept defined values.
    EXPECT_EQ(noMaterial->center(), Point3(0, 0, 0));
    EXPECT_EQ(noMaterial->radius(), 0.0);
    EXPECT_EQ(noMaterial->height(), 0.0);

    auto cutOff = readShape<Cylinder>("-m red -- 0 0 0 1", &messages, &good);
    EXPECT_FALSE(good);
    EXPECT_EQ(messages, "ERROR: Cylinder: unknown stream error\n");
}

// Without a resolved material the cylinder is an empty node: rays pass
// through it (the preview draws nothing for it: tests/preview).
TEST(CylinderTest, UnlinkedIsEmpty) {
    auto cylinder = readShape<Cylinder>(kCapped);
    Intersection rec = recordFor(Point3(5, 0, 1), Vector3(-1, 0, 0));
    EXPECT_EQ(cylinder->intersect(rec), -1.0);
    EXPECT_EQ(rec.material, nullptr);
}

}  // namespace
