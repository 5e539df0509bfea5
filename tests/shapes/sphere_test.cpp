// Sphere: reading and writing, the ray table of its edge cases, texture
// coordinates, the bump frame at the poles, and the unlinked empty node.
#include "shapes/sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "shapes/shape_testing.h"

namespace {

// One row of the ray table. For a miss the test stops after comparing t, so the normal and
// entering of such a row aren't looked at.
struct SphereCase {
    const char* what;
    Point3 center;
    double radius;
    Point3 origin;
    Vector3 direction;
    double t;  // -1 for a miss
    // Unlike a plane's, this normal is turned against the ray when the hit comes from inside, so
    // entering is needed to tell the two cases apart.
    Vector3 normal;
    bool entering;
};

TEST(SphereIntersect, RayTable) {
    // From inside, the near root is behind the origin and the far one counts: starting at x = 1 in
    // a sphere of radius 2 and heading for -x, the ray leaves at x = -2, so t = 3. An origin on
    // the surface is a hit at 0 in both directions, and entering tells whether the ray goes in or
    // out.
    const SphereCase cases[] = {
        {"outside, aimed at the centre", {0, 0, 0}, 1, {0, 0, 5}, {0, 0, -1}, 4, {0, 0, 1}, true},
        {"off-centre sphere", {1, 2, 3}, 0.5, {1, 2, 10}, {0, 0, -1}, 6.5, {0, 0, 1}, true},
        {"non-unit direction is normalised by the ray", {0, 0, 0}, 1, {0, 5, 0}, {0, -3, 0}, 4, {0, 1, 0}, true},
        {"from inside: the far root, normal turned inwards", {0, 0, 0}, 1, {0, 0, 0}, {1, 0, 0}, 1, {-1, 0, 0}, false},
        {"from inside, off centre", {0, 0, 0}, 2, {1, 0, 0}, {-1, 0, 0}, 3, {1, 0, 0}, false},
        {"on the surface pointing out", {0, 0, 0}, 1, {1, 0, 0}, {1, 0, 0}, 0, {-1, 0, 0}, false},
        {"on the surface pointing in", {0, 0, 0}, 1, {1, 0, 0}, {-1, 0, 0}, 0, {1, 0, 0}, true},
        // |w| is exactly 5 here, so the discriminant is exactly 0.
        {"tangent ray touches", {0, 0, 0}, 3, {3, 0, 4}, {0, 0, -1}, 4, {1, 0, 0}, true},
        {"sphere behind the ray", {0, 0, 0}, 1, {0, 0, 5}, {0, 0, 1}, -1, {}, false},
        {"ray passing beside", {0, 0, 0}, 1, {0, 1.0001, 5}, {0, 0, -1}, -1, {}, false},
    };
    const auto material = plainMaterial();
    for (const SphereCase& c : cases) {
        std::ostringstream text;
        text << "-m red -- " << c.center << ' ' << c.radius;
        auto sphere = readShape<Sphere>(text.str());
        // The name after -m is only text to the reader; the sphere can be hit once it holds this
        // pointer.
        sphere->link(material.get());

        Intersection rec = recordFor(c.origin, c.direction);
        const double t = sphere->intersect(rec);
        EXPECT_NEAR(t, c.t, kTolerance) << c.what;
        if (c.t < 0) continue;
        // rec.ray holds the unit direction, so pointAt takes a true distance. For the direction
        // (0, -3, 0) from y = 5, pointAt(4) is y = 1 on the sphere; the raw direction would end at
        // y = -7.
        expectNear(rec.hitPoint, rec.ray.pointAt(c.t), c.what);
        expectNear(rec.normal, c.normal, c.what);
        EXPECT_EQ(rec.entering, c.entering) << c.what;
        EXPECT_EQ(rec.material, material.get()) << c.what;
    }
}

// A record that already carries a hit keeps it when a later sphere is missed.
TEST(SphereIntersect, MissLeavesTheRecordUntouched) {
    const auto material = plainMaterial();
    auto sphere = readShape<Sphere>("-m red -- 0 0 0 1");
    sphere->link(material.get());
    Intersection rec = recordFor({0, 0, 5}, {0, 0, 1});
    // This point is far off the unit sphere, so it can't be mistaken for one the sphere stored.
    rec.hitPoint = Point3(7, 8, 9);
    rec.normal = Vector3(1, 0, 0);
    EXPECT_EQ(sphere->intersect(rec), -1);
    expectNear(rec.hitPoint, {7, 8, 9}, "hitPoint");
    expectNear(rec.normal, {1, 0, 0}, "normal");
    EXPECT_EQ(rec.material, nullptr);
}

// The ray hits the near side, so the side the origin lies on is also where the texture coordinate
// is taken.
struct TexCase {
    const char* what;
    Point3 origin;  // each ray is aimed at the centre of the unit sphere
    TexCoord2 expected;
};

TEST(SphereTexture, CoordinatesAtPolesAndEquator) {
    // u starts at 0 on the +y side and grows through -x (0.25) and -y (0.5) to +x (0.75); v rises
    // from 0 at the -z pole to 1 at the +z pole. At the poles the direction around the axis is
    // undefined, and u is fixed at 0.5.
    const TexCase cases[] = {
        {"+z pole", {0, 0, 5}, {0.5, 1}},
        {"-z pole", {0, 0, -5}, {0.5, 0}},
        {"z = 0, +y side", {0, 5, 0}, {0, 0.5}},
        {"z = 0, -y side", {0, -5, 0}, {0.5, 0.5}},
        {"z = 0, -x side", {-5, 0, 0}, {0.25, 0.5}},
        {"z = 0, +x side", {5, 0, 0}, {0.75, 0.5}},
    };
    const auto material = plainMaterial();
    auto sphere = readShape<Sphere>("-m red -t -- 0 0 0 1");
    sphere->link(material.get());
    for (const TexCase& c : cases) {
        // The two-point constructor gives the vector from the first point to the second, here
        // towards the centre. From 5 away the unit sphere is met at 4.
        Intersection rec = recordFor(c.origin, Vector3(c.origin, Point3(0, 0, 0)));
        ASSERT_NEAR(sphere->intersect(rec), 4, kTolerance) << c.what;
        expectNear(rec.texCoord, c.expected, c.what);
    }
}

TEST(SphereTexture, UntexturedSphereLeavesTexCoordAlone) {
    const auto material = plainMaterial();
    auto sphere = readShape<Sphere>("-m red -- 0 0 0 1");
    sphere->link(material.get());
    Intersection rec = recordFor({0, 0, 5}, {0, 0, -1});
    // A textured sphere would store (0.5, 1) at this pole, so the values set here reveal an
    // unwanted write.
    rec.texCoord = TexCoord2(0.3, 0.7);
    ASSERT_NEAR(sphere->intersect(rec), 4, kTolerance);
    expectNear(rec.texCoord, {0.3, 0.7}, "texCoord");
}

// Near the x = 0 meridian y / sin(phi) can round just past +-1; the texture
// coordinate must stay a number in [0, 1] everywhere on that meridian.
TEST(SphereTexture, MeridianThroughXZeroNeverGivesNaN) {
    const auto material = plainMaterial();
    auto sphere = readShape<Sphere>("-m red -t -- 0 0 0 1");
    sphere->link(material.get());
    for (int k = 1; k < 2000; ++k) {
        const double angle = 3.141592653589793 * k / 2000;
        // The origins lie on an arc around (0, 0, -2.5) that stays outside the sphere. The closest
        // is at k = 1000, about 2.5 from the centre, so each ray has a hit in front of it.
        const Point3 origin(0, 5 * std::cos(angle), 5 * std::sin(angle) - 2.5);
        // Both signs of y are tried, so that the quotient comes close to +1 as well as to -1.
        for (const double ySign : {1.0, -1.0}) {
            const Point3 o(0, ySign * origin[1], origin[2]);
            Intersection rec = recordFor(o, Vector3(o, Point3(0, 0, 0)));
            ASSERT_GT(sphere->intersect(rec), 0);
            // Comparisons with NaN are false, so the range check also catches a NaN.
            ASSERT_TRUE(rec.texCoord[0] >= 0 && rec.texCoord[0] <= 1) << "u = " << rec.texCoord[0] << " at " << k;
            ASSERT_TRUE(rec.texCoord[1] >= 0 && rec.texCoord[1] <= 1) << "v = " << rec.texCoord[1] << " at " << k;
        }
    }
}

// At the +z pole the bump frame is left out without a message; at the -z pole it is attempted and
// normalize reports a zero vector. In both cases the normal must come out unchanged.
TEST(SphereBump, NorthPoleSkipsTheFrameSouthPoleReportsIt) {
    const auto material = plainMaterial();
    auto sphere = readShape<Sphere>("-m red -u 0.5 -- 0 0 0 1");
    sphere->link(material.get());
    ASSERT_TRUE(sphere->bumpMapped());

    {
        Intersection rec = recordFor({0, 0, 5}, {0, 0, -1});
        // The capture has to exist before intersect runs, or the messages would go to the real
        // stderr.
        CaptureStderr capture;
        ASSERT_NEAR(sphere->intersect(rec), 4, kTolerance);
        EXPECT_EQ(capture.text(), "");
        expectNear(rec.normal, {0, 0, 1}, "normal at the +z pole");
        // The sphere has no -t, yet the coordinate is set: bump mapping alone is enough to have it
        // computed.
        expectNear(rec.texCoord, {0.5, 1}, "texCoord at the +z pole");
    }
    {
        // The tangent towards the +z pole has no part along the surface here.
        Intersection rec = recordFor({0, 0, -5}, {0, 0, 1});
        CaptureStderr capture;
        ASSERT_NEAR(sphere->intersect(rec), 4, kTolerance);
        // The whole text is compared, so exactly one report is expected; a second zero vector
        // would fail here.
        EXPECT_EQ(capture.text(), zeroNormalizeMessage());
        expectNear(rec.normal, {0, 0, -1}, "normal at the -z pole");
    }
}

TEST(SphereDegenerate, ZeroRadiusDoesNotCrash) {
    const auto material = plainMaterial();
    // Both -t and -u are given so that the texture and bump steps also meet the zero radius.
    auto sphere = readShape<Sphere>("-m red -t -u 1 -- 1 1 1 0");
    sphere->link(material.get());
    EXPECT_EQ(sphere->radius(), 0);

    // This ray runs along the z axis and passes the point (1, 1, 1) at a distance of sqrt(2).
    Intersection miss = recordFor({0, 0, 5}, {0, 0, -1});
    EXPECT_EQ(sphere->intersect(miss), -1);

    // A ray exactly through the centre touches the point.
    Intersection rec = recordFor({1, 1, 5}, {0, 0, -1});
    double t;
    {
        // Messages are held back but not checked, since this case asks only for a usable result; t
        // is declared outside because the capture ends with the block.
        CaptureStderr capture;
        t = sphere->intersect(rec);
    }
    EXPECT_NEAR(t, 4, kTolerance);
    // The offset from the centre is zero here, and dividing it by the zero radius would be 0 / 0,
    // a NaN.
    EXPECT_FALSE(std::isnan(rec.texCoord[0]) || std::isnan(rec.texCoord[1]));
}

TEST(SphereIntersect, ZeroDirectionMeetsNothing) {
    const auto material = plainMaterial();
    auto sphere = readShape<Sphere>("-m red -- 0 0 0 1");
    sphere->link(material.get());
    // recordFor would normalise the direction, which prints a message for a zero vector, so the
    // default record is used as it is.
    Intersection rec;  // origin at the centre, zero direction
    // The origin is inside the sphere but the ray never leaves it, and the squared length that a
    // root computation divides by is 0. The answer must be -1; a NaN would fail this comparison.
    EXPECT_EQ(sphere->intersect(rec), -1);
}

TEST(SphereEmptyNode, UnlinkedSphereLetsEveryRayPass) {
    auto sphere = readShape<Sphere>("-m missing -- 0 0 0 1");
    ASSERT_EQ(sphere->material(), nullptr);
    // With a material these rays would hit at 4 from outside and at 1 from the centre, so both the
    // near and the far root are covered.
    for (const Point3& origin : {Point3(0, 0, 5), Point3(0, 0, 0)}) {
        Intersection rec = recordFor(origin, {0, 0, -1});
        EXPECT_EQ(sphere->intersect(rec), -1);
    }
}

TEST(SphereRead, FieldsAndExample) {
    std::string messages;
    bool good = false;
    auto sphere = readShape<Sphere>("-m red -n ball -- 0 1 0 0.5", &messages, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(messages, "");
    EXPECT_STREQ(sphere->name(), "ball");
    EXPECT_STREQ(sphere->materialName(), "red");
    expectNear(sphere->center(), {0, 1, 0}, "center");
    EXPECT_EQ(sphere->radius(), 0.5);
    EXPECT_FALSE(sphere->textured());
    EXPECT_FALSE(sphere->bumpMapped());
}

// A negative scale still counts as bump mapping; what turns it off is zero or a missing flag.
TEST(SphereRead, BumpScaleSetsBumpMappedUnlessZero) {
    const struct {
        const char* flags;
        bool bumpMapped;
    } cases[] = {{"-u 0", false}, {"-u 0.5", true}, {"-u -2", true}, {"", false}};
    for (const auto& c : cases) {
        auto sphere = readShape<Sphere>(std::string("-m red ") + c.flags + " -- 0 0 0 1");
        EXPECT_EQ(sphere->bumpMapped(), c.bumpMapped) << c.flags;
    }
}

TEST(SphereRead, Messages) {
    // The rows lack the required -m, repeat it, and leave out the radius. Just the end of the
    // output is compared, because the flag parser may print its own lines first.
    const struct {
        const char* text;
        const char* lastLine;
    } cases[] = {
        {"-n ball -- 0 0 0 1", "ERROR: Sphere: flag parsing failed!\n"},
        {"-m red -m blue -- 0 0 0 1", "ERROR: Sphere: flag parsing failed!\n"},
        {"-m red -- 0 0 0", "ERROR: Sphere: unknown stream error\n"},
    };
    for (const auto& c : cases) {
        std::string messages;
        // Starts as true, so a false afterwards can only have come from readShape.
        bool good = true;
        auto sphere = readShape<Sphere>(c.text, &messages, &good);
        EXPECT_FALSE(good) << c.text;
        const std::string last(c.lastLine);
        // Sizes are unsigned: with a shorter text the subtraction below would wrap around and
        // substr would throw.
        ASSERT_GE(messages.size(), last.size()) << c.text;
        EXPECT_EQ(messages.substr(messages.size() - last.size()), last) << c.text;
    }
}

// Once the flags fail, the numbers after -- are not stored: the centre stays at 0 0 0 although 3 4
// 5 follows.
TEST(SphereRead, FailedFlagsLeaveDefinedFields) {
    auto sphere = readShape<Sphere>("-n ball -- 3 4 5 6");
    expectNear(sphere->center(), {0, 0, 0}, "center");
    EXPECT_EQ(sphere->radius(), 0);
    EXPECT_FALSE(sphere->bumpMapped());
}

// Flags are written in a fixed order whatever order they were read in, and a zero bump scale is
// dropped, so "-u 0 -m red" comes back as "-m red".
TEST(SphereWrite, ExactLayoutAndRoundTrip) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"-m red -n ball -t -u 0.5 -- 0 1 0 0.5", "#sphere -m red -n ball -t -u 0.5 --\n  0 1 0\n  0.5\n"},
        {"-m red -- -1.5 2 1e-07 3", "#sphere -m red --\n  -1.5 2 1e-07\n  3\n"},
        {"-u 0 -m red -- 0 0 0 1", "#sphere -m red --\n  0 0 0\n  1\n"},
    };
    for (const auto& c : cases) {
        auto sphere = readShape<Sphere>(c.text);
        const std::string out = written(*sphere);
        EXPECT_EQ(out, c.expected) << c.text;

        ASSERT_EQ(out.rfind("#sphere", 0), 0u);
        bool good = false;
        // Seven is the length of "#sphere"; readShape expects the text after the keyword.
        auto again = readShape<Sphere>(out.substr(7), nullptr, &good);
        EXPECT_TRUE(good);
        EXPECT_EQ(written(*again), out);
        // Equal text alone would not show a digit lost in both writes, so the numbers are compared
        // too. In the last row this also shows that a missing -u reads the same as -u 0.
        EXPECT_EQ(again->bumpScale(), sphere->bumpScale());
        EXPECT_EQ(again->radius(), sphere->radius());
    }
}

}  // namespace

// The quick test is one-sided: it may leave a real miss undecided, but a true result must mean
// that nearestRoot finds nothing.
TEST(SphereQuickMiss, NeverRefusesAHit) {
    // Rays passing at random distances from random spheres, many within a
    // rounding error of tangent: wherever the quick test calls a miss,
    // the full root computation finds none either.
    std::mt19937 random(11u);
    std::uniform_real_distribution<double> place(-50, 50);
    std::uniform_real_distribution<double> size(1e-3, 20);
    std::normal_distribution<double> component(0, 1);
    int missed = 0;
    for (int i = 0; i < 200000; ++i) {
        const double c[3] = {place(random), place(random), place(random)};
        const double r = size(random);
        // Three normally distributed components give directions spread evenly over the sphere.
        Vector3 d(component(random), component(random), component(random));
        if (d.length() == 0) continue;
        d.normalize();
        const double dir[3] = {d[0], d[1], d[2]};
        // An origin whose line passes at r times (1 + e) from the centre.
        Vector3 side = d.cross(Vector3(component(random), component(random), component(random)));
        // The cross product is zero when the random vector is parallel to d, and then there is no
        // side to offset towards.
        if (side.length() == 0) continue;
        side.normalize();
        // A positive e passes outside the sphere and a negative one cuts it. Every third sample
        // has an e of about 2^-40, close to rounding error; the others are off by about one
        // percent, so r = 10 with e = 0.01 passes at 10.1.
        const double e = (i % 3 == 0) ? std::ldexp(component(random), -40) : 0.01 * component(random);
        // The closest approach lies at t = back, so a negative value puts it behind the origin.
        const double back = place(random);
        const double o[3] = {c[0] + side[0] * r * (1 + e) - dir[0] * back, c[1] + side[1] * r * (1 + e) - dir[1] * back,
                             c[2] + side[2] * r * (1 + e) - dir[2] * back};
        // An undecided sample makes no claim and is skipped.
        if (!Sphere::surelyMissed(c, r, o, dir)) continue;
        ++missed;
        ASSERT_EQ(Sphere::nearestRoot(c, r, o, dir, Sphere::squaredLength(dir)), -1.0) << "sample " << i;
    }
    // Guards against an empty pass: a quick test that always said false would never reach the
    // assertion above. About half of the 200000 lines pass outside their sphere, so 50000 leaves a
    // wide margin.
    EXPECT_GT(missed, 50000);
}
