// Cone: reading and its messages, the written form, ray hits on the side and
// the base disk, texture coordinates, and the behaviour without a material.
#include "shapes/cone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/options.h"
#include "image/image.h"
#include "shape_testing.h"
#include "shapes/cylinder.h"
#include "support/temp_dir.h"

namespace {

struct ConeRay {
    const char* what;
    const char* directive;  // text after "#cone"
    Point3 origin;
    Vector3 direction;
    double distance;  // -1 for a miss
    Vector3 normal;
    TexCoord2 texCoord;
    bool entering;
};

// Radius 1 at the base in the xy plane, apex at (0, 0, 2).
constexpr const char* kOpen = "-m red -t -- 0 0 0  1  2";
constexpr const char* kCapped = "-m red -t -c -- 0 0 0  1  2";

// The side normal where the radius is 0.5 (half the height), facing -x or
// +x: (+-0.5, 0, 0.25) normalized; the surface leans towards the apex.
const double kSideX = 0.5 / std::sqrt(0.3125);
const double kSideZ = 0.25 / std::sqrt(0.3125);

const ConeRay kRays[] = {
    {"half height through the axis", kOpen, {-5, 0, 1}, {1, 0, 0}, 4.5, {-kSideX, 0, kSideZ}, {0.25, 0.5}, true},
    {"half height from +y", kOpen, {0, 5, 1}, {0, -1, 0}, 4.5, {0, kSideX, kSideZ}, {0, 0.5}, true},
    // From below through the base disk, a quarter off the axis.
    {"from below, capped", kCapped, {0.25, 0, -5}, {0, 0, 1}, 5, {0, 0, -1}, {0.75, 0}, true},
    {"from below, open: inner wall", kOpen, {0.25, 0, -5}, {0, 0, 1}, 6.5, {2 / std::sqrt(5.0), 0, 1 / std::sqrt(5.0)},
     {0.75, 0.75}, false},
    // Above the apex only the upper half of the double cone is crossed; from
    // above, its crossing at z = 2.5 is skipped for the lower one at 1.5.
    {"upper nappe only", kCapped, {-5, 0, 3}, {1, 0, 0}, -1, {}, {}, false},
    {"upper nappe from above", kCapped, {0.25, 0, 10}, {0, 0, -1}, 8.5, {2 / std::sqrt(5.0), 0, 1 / std::sqrt(5.0)},
     {0.75, 0.75}, true},
    {"off-centre cone", "-m red -t -- 10 0 -1  1  2", {0, 0, 0}, {1, 0, 0}, 9.5, {-kSideX, 0, kSideZ}, {0.25, 0.5},
     true},
    {"behind the ray", kCapped, {-5, 0, 1}, {-1, 0, 0}, -1, {}, {}, false},
};

TEST(ConeTest, RayTable) {
    const auto material = plainMaterial();
    for (const ConeRay& c : kRays) {
        SCOPED_TRACE(c.what);
        auto cone = readShape<Cone>(c.directive);
        cone->link(material.get());
        expectRay(*cone, material.get(), c.origin, c.direction, c.distance, c.normal, c.texCoord, c.entering);
    }
}

// Down the axis the side is met only at the apex, where v = 1 and the
// gradient vanishes (the normalisation reports the zero normal).
TEST(ConeTest, ApexAlongTheAxis) {
    const auto material = plainMaterial();
    auto cone = readShape<Cone>(kOpen);
    cone->link(material.get());
    Intersection rec = recordFor(Point3(0, 0, 5), Vector3(0, 0, -1));
    CaptureStderr capture;
    EXPECT_EQ(cone->intersect(rec), 3);
    expectNear(rec.hitPoint, Point3(0, 0, 2), "hitPoint");
    expectNear(rec.texCoord, TexCoord2(0.5, 1), "texCoord");
}

// The base disk of a cone takes the fixed frame tangentU = +x, tangentV =
// +y, where the cylinder's bottom disk falls back to tangentU = +y. A bump
// map that rises along u tilts the two normals in different directions.
TEST(ConeTest, BaseBumpFrame) {
    TempDir dir;
    Image bumps(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const double grey[3] = {x / 4.0, x / 4.0, x / 4.0};
            bumps.setPixel(x, y, grey);
        }
    ASSERT_EQ(bumps.save(dir.file("ramp.bmp").c_str()), 0);
    const auto material = readMaterial("-n bumpy -u ramp.bmp -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1", dir.path().c_str());
    ASSERT_TRUE(material->hasBumpMap());

    if (renderOptions == nullptr) initRenderOptions();
    const bool savedBumpMaps = renderOptions->bumpMaps;
    renderOptions->bumpMaps = true;

    // Both hits are at (0, -0.5, 0) on the bottom disk, where u = 0.5, v = 0.
    auto cone = readShape<Cone>("-m bumpy -c -u 4 -- 0 0 0  1  2");
    cone->link(material.get());
    Intersection onCone = recordFor(Point3(0, -0.5, -5), Vector3(0, 0, 1));
    ASSERT_EQ(cone->intersect(onCone), 5);

    auto cylinder = readShape<Cylinder>("-m bumpy -c -u 4 -- 0 0 0  1  2");
    cylinder->link(material.get());
    Intersection onCylinder = recordFor(Point3(0, -0.5, -5), Vector3(0, 0, 1));
    ASSERT_EQ(cylinder->intersect(onCylinder), 5);

    renderOptions->bumpMaps = savedBumpMaps;

    expectNear(onCone.texCoord, TexCoord2(0.5, 0), "cone texCoord");
    EXPECT_LT(onCone.normal[0], -0.1) << str(onCone.normal);
    EXPECT_NEAR(onCone.normal[1], 0, kTolerance) << str(onCone.normal);
    EXPECT_NEAR(onCylinder.normal[0], 0, kTolerance) << str(onCylinder.normal);
    EXPECT_LT(onCylinder.normal[1], -0.1) << str(onCylinder.normal);
}

TEST(ConeTest, WriteThenRead) {
    auto cone = readShape<Cone>("-u 0.5 -c -n hat -m red -- 1 2 3  0.5  4.5");
    const std::string text = written(*cone);
    EXPECT_EQ(text, "#cone -m red -n hat -u 0.5 -c --\n  1 2 3\n  0.5\n  4.5\n");

    const std::string keyword = "#cone";
    ASSERT_EQ(text.compare(0, keyword.size(), keyword), 0);
    auto again = readShape<Cone>(text.substr(keyword.size()));
    EXPECT_STREQ(again->name(), "hat");
    EXPECT_STREQ(again->materialName(), "red");
    EXPECT_FALSE(again->textured());
    EXPECT_TRUE(again->bumpMapped());
    EXPECT_EQ(again->bumpScale(), 0.5);
    EXPECT_TRUE(again->caps());
    EXPECT_EQ(again->center(), Point3(1, 2, 3));
    EXPECT_EQ(again->radius(), 0.5);
    EXPECT_EQ(again->height(), 4.5);
    EXPECT_EQ(written(*again), text);
}

TEST(ConeTest, ReadingFailures) {
    std::string messages;
    bool good = true;
    auto duplicate = readShape<Cone>("-m red -c -c -- 0 0 0 1 2", &messages, &good);
    EXPECT_FALSE(good);
    EXPECT_EQ(messages, "ERROR: duplicate flag: -c\nERROR: Cone: flag parsing failed!\n");
    EXPECT_EQ(duplicate->radius(), 0.0);
    EXPECT_EQ(duplicate->height(), 0.0);

    auto cutOff = readShape<Cone>("-m red -- 0 0", &messages, &good);
    EXPECT_FALSE(good);
    EXPECT_EQ(messages, "ERROR: Cone: unknown stream error\n");
}

TEST(ConeTest, UnlinkedIsEmpty) {
    auto cone = readShape<Cone>(kCapped);
    Intersection rec = recordFor(Point3(-5, 0, 1), Vector3(1, 0, 0));
    EXPECT_EQ(cone->intersect(rec), -1.0);
    EXPECT_EQ(rec.material, nullptr);
}

}  // namespace
