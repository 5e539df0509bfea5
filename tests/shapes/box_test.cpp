// Box: the ray table (outside, from the centre, from a face, along and
// through edges, non-unit directions), face texture coordinates with their
// proximity order, reading, writing and the unlinked empty node.
#include "shapes/box.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shapes/shape_testing.h"

namespace {

// The text as it stands after the #box keyword: flags, then centre, then full edge lengths. The
// box reaches from -0.5 to 0.5 on each axis, which is why a ray starting 5 away along an axis hits
// at 4.5.
constexpr const char* kUnitBox = "-m red -- 0 0 0  1 1 1";

// One ray and what it should find. The normal points out of the box even when the ray leaves
// through the face, and entering tells the two apart. For a miss, normal and entering are fillers
// that the loop does not look at.
struct BoxCase {
    const char* what;
    const char* text;
    Point3 origin;
    Vector3 direction;
    double t;  // -1 for a miss
    Vector3 normal;
    bool entering;
};

TEST(BoxIntersect, RayTable) {
    // The oblique row falls 2 in y, from 2.5 to 0.5, along a direction of length sqrt(1.05), so t
    // is 2 sqrt(1.05) and the hit is at 0.2 0.5 0.4. A start on a face does not count as a hit at
    // 0: going in finds the far face at 1, going out finds nothing. Rays through an edge or along
    // a face plane miss. The off-centre box spans z from 0 to 6, so a start at z = 10 hits at 4.
    const BoxCase cases[] = {
        {"outside, at the +z face", kUnitBox, {0, 0, 5}, {0, 0, -1}, 4.5, {0, 0, 1}, true},
        {"outside, at the -x face", kUnitBox, {-3, 0.2, 0.1}, {1, 0, 0}, 2.5, {-1, 0, 0}, true},
        {"outside, oblique into the +y face", kUnitBox, {0, 2.5, 0}, {0.1, -1, 0.2}, std::sqrt(1.05) * 2,
         {0, 1, 0}, true},
        {"from the centre along +x", kUnitBox, {0, 0, 0}, {1, 0, 0}, 0.5, {1, 0, 0}, false},
        {"from the centre along -x", kUnitBox, {0, 0, 0}, {-1, 0, 0}, 0.5, {-1, 0, 0}, false},
        {"from the centre along +y", kUnitBox, {0, 0, 0}, {0, 1, 0}, 0.5, {0, 1, 0}, false},
        {"from the centre along -y", kUnitBox, {0, 0, 0}, {0, -1, 0}, 0.5, {0, -1, 0}, false},
        {"from the centre along +z", kUnitBox, {0, 0, 0}, {0, 0, 1}, 0.5, {0, 0, 1}, false},
        {"from the centre along -z", kUnitBox, {0, 0, 0}, {0, 0, -1}, 0.5, {0, 0, -1}, false},
        {"on a face going in: the far face", kUnitBox, {0, 0, 0.5}, {0, 0, -1}, 1, {0, 0, -1}, false},
        {"on a face going out", kUnitBox, {0, 0, 0.5}, {0, 0, 1}, -1, {}, false},
        {"box behind the ray", kUnitBox, {0, 0, 5}, {0, 0, 1}, -1, {}, false},
        {"passing beside", kUnitBox, {0, 0.6, 5}, {0, 0, -1}, -1, {}, false},
        {"along a face plane, over an edge", kUnitBox, {0.5, 0, 5}, {0, 0, -1}, -1, {}, false},
        {"down an edge line", kUnitBox, {0.5, 0.5, 5}, {0, 0, -1}, -1, {}, false},
        {"just inside the edge", kUnitBox, {0.4999, 0.4999, 5}, {0, 0, -1}, 4.5, {0, 0, 1}, true},
        {"through two opposite edges", kUnitBox, {1.5, 0, 1.5}, {-1, 0, -1}, -1, {}, false},
        {"off-centre box", "-m red -- 1 2 3  2 4 6", {1, 2, 10}, {0, 0, -1}, 4, {0, 0, 1}, true},
        {"off-centre box, -y face", "-m red -- 1 2 3  2 4 6", {1.5, -5, 4}, {0, 1, 0}, 5, {0, -1, 0}, true},
        {"flat box, hit on its plane", "-m red -- 0 0 0  1 1 0", {0.1, 0.1, 2}, {0, 0, -1}, 2, {0, 0, 1},
         true},
    };
    // Declared outside the loop so that it outlives the boxes, which are linked to it by plain
    // pointer.
    const auto material = plainMaterial();
    for (const BoxCase& c : cases) {
        auto box = readShape<Box>(c.text);
        // Linking must come before the ray: a box without its material reports a miss, and the
        // rows that expect a hit would fail.
        box->link(material.get());
        Intersection rec = recordFor(c.origin, c.direction);
        const double t = box->intersect(rec);
        EXPECT_NEAR(t, c.t, kTolerance) << c.what;
        if (c.t < 0) continue;
        // The point is checked against the expected distance, not the returned one, so an error in
        // t cannot hide in both.
        expectNear(rec.hitPoint, rec.ray.pointAt(c.t), c.what);
        expectNear(rec.normal, c.normal, c.what);
        EXPECT_EQ(rec.entering, c.entering) << c.what;
        EXPECT_EQ(rec.material, material.get()) << c.what;
    }
}

// The direction has length 2. Measured in multiples of it the face would be at 2.25; the expected
// 4.5 is the true distance, and the hit point must fit it.
TEST(BoxIntersect, DistancesAreAlongTheUnitDirection) {
    const auto material = plainMaterial();
    auto box = readShape<Box>(kUnitBox);
    box->link(material.get());
    Intersection rec;
    rec.ray.origin = Point3(0, 0, 5);
    rec.ray.direction = Vector3(0, 0, -2);  // plain assignment does not normalise
    EXPECT_NEAR(box->intersect(rec), 4.5, kTolerance);
    expectNear(rec.hitPoint, {0, 0, 0.5}, "hitPoint");
}

struct BoxTexCase {
    const char* what;
    Point3 origin;
    Vector3 direction;
    TexCoord2 expected;
};

// On the +x face u is the fraction along z and v is 1 minus the fraction along y: the hit at y =
// 0.25, z = -0.25 gives 0.25 and 1 - 0.75 = 0.25. The last row uses that same rule at y = -0.5, z
// = 0.25, hence 0.75 and 1.
TEST(BoxTexture, FaceCoordinates) {
    const BoxTexCase cases[] = {
        {"+x face", {5, 0.25, -0.25}, {-1, 0, 0}, {0.25, 0.25}},
        {"-x face", {-5, 0.25, -0.25}, {1, 0, 0}, {0.25, 0.75}},
        {"+y face", {0.25, 5, -0.25}, {0, -1, 0}, {0.25, 0.75}},
        {"-y face", {0.25, -5, -0.25}, {0, 1, 0}, {0.25, 0.25}},
        {"+z face", {0.25, -0.25, 5}, {0, 0, -1}, {0.25, 0.25}},
        {"-z face", {0.25, -0.25, -5}, {0, 0, 1}, {0.75, 0.25}},
        // Within 0.00001 of the +x plane the x rule wins over the -y face hit.
        {"-y face next to the +x plane", {0.499995, -5, 0.25}, {0, 1, 0}, {0.75, 1}},
    };
    const auto material = plainMaterial();
    auto box = readShape<Box>("-m red -t -- 0 0 0  1 1 1");
    box->link(material.get());
    for (const BoxTexCase& c : cases) {
        Intersection rec = recordFor(c.origin, c.direction);
        // Stops the test on a wrong hit, whose texture coordinates would mean nothing.
        ASSERT_NEAR(box->intersect(rec), 4.5, kTolerance) << c.what;
        expectNear(rec.texCoord, c.expected, c.what);
    }
}

TEST(BoxTexture, OffCentreBoxUsesItsOwnExtent) {
    const auto material = plainMaterial();
    auto box = readShape<Box>("-m red -t -- 1 2 3  2 4 6");
    box->link(material.get());
    // +z face at z = 6; u from y in [0, 4], v = 1 - x fraction in [0, 2].
    Intersection rec = recordFor({1.5, 3, 10}, {0, 0, -1});
    // From z = 10 to the face at 6 is 4. The hit at y = 3 gives u = 3/4, and x = 1.5 gives v = 1 -
    // 1.5/2 = 0.25.
    ASSERT_NEAR(box->intersect(rec), 4, kTolerance);
    expectNear(rec.texCoord, {0.75, 0.25}, "texCoord");
}

TEST(BoxTexture, FlatBoxGivesNumbersNotNaN) {
    const auto material = plainMaterial();
    // Flat in y: a hit near its x edge takes the x rule, whose v divides by
    // the zero y extent.
    auto box = readShape<Box>("-m red -t -- 0 0 0  1 0 1");
    box->link(material.get());
    Intersection rec = recordFor({0.499995, -5, 0.25}, {0, 1, 0});
    ASSERT_NEAR(box->intersect(rec), 5, kTolerance);
    // Zero over zero would be NaN. The test leaves open which numbers come out instead.
    EXPECT_FALSE(std::isnan(rec.texCoord[0]) || std::isnan(rec.texCoord[1]));
}

TEST(BoxTexture, UntexturedBoxLeavesTexCoordAlone) {
    const auto material = plainMaterial();
    auto box = readShape<Box>(kUnitBox);
    box->link(material.get());
    Intersection rec = recordFor({0, 0, 5}, {0, 0, -1});
    // Values set beforehand, so that any write by a box without -t shows.
    rec.texCoord = TexCoord2(0.3, 0.7);
    ASSERT_NEAR(box->intersect(rec), 4.5, kTolerance);
    expectNear(rec.texCoord, {0.3, 0.7}, "texCoord");
}

TEST(BoxEmptyNode, UnlinkedBoxLetsEveryRayPass) {
    auto box = readShape<Box>(kUnitBox);
    for (const Point3& origin : {Point3(0, 0, 5), Point3(0, 0, 0)}) {
        Intersection rec = recordFor(origin, {0, 0, -1});
        EXPECT_EQ(box->intersect(rec), -1);
    }
}

TEST(BoxRead, NegativeEdgeLengthsAreMadePositive) {
    auto box = readShape<Box>("-m red -- 1 2 3  -1 2 -3");
    expectNear(box->center(), {1, 2, 3}, "center");
    expectNear(box->size(), {1, 2, 3}, "size");
}

// The rows are a missing -m, a repeated flag and five numbers where six are needed. Only the end
// of the output is compared, so other lines may come before it.
TEST(BoxRead, Messages) {
    const struct {
        const char* text;
        const char* lastLine;
    } cases[] = {
        {"-n crate -- 0 0 0 1 1 1", "ERROR: Box: flag parsing failed!\n"},
        {"-m red -t -t -- 0 0 0 1 1 1", "ERROR: Box: flag parsing failed!\n"},
        {"-m red -- 0 0 0 1 1", "ERROR: Box: unknown stream error\n"},
    };
    for (const auto& c : cases) {
        std::string messages;
        bool good = true;
        auto box = readShape<Box>(c.text, &messages, &good);
        EXPECT_FALSE(good) << c.text;
        const std::string last(c.lastLine);
        // Keeps the subtraction below from wrapping around when the output is shorter than the
        // expected line.
        ASSERT_GE(messages.size(), last.size()) << c.text;
        EXPECT_EQ(messages.substr(messages.size() - last.size()), last) << c.text;
    }
    // After bad flags the numbers are not taken over: the centre stays 0 0 0 and not 4 5 6.
    auto failed = readShape<Box>("-n crate -- 4 5 6 1 1 1");
    expectNear(failed->center(), {0, 0, 0}, "center after failed flags");
    expectNear(failed->size(), {0, 0, 0}, "size after failed flags");
}

// A bump scale of 0 is left out of the text, a negative one is kept, and the edge length -2 is
// written as the 2 it was made into on reading.
TEST(BoxWrite, ExactLayoutAndRoundTrip) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"-m red -n crate -t -u 0.5 -- 1 2 3  4 5 6", "#box -m red -n crate -t -u 0.5 --\n  1 2 3\n  4 5 6\n"},
        {"-m red -u 0 -- 0 0 0  1 1 1", "#box -m red --\n  0 0 0\n  1 1 1\n"},
        {"-m red -u -0.25 -- 0.5 0 0  -2 1 1", "#box -m red -u -0.25 --\n  0.5 0 0\n  2 1 1\n"},
    };
    for (const auto& c : cases) {
        auto box = readShape<Box>(c.text);
        const std::string out = written(*box);
        EXPECT_EQ(out, c.expected) << c.text;

        // Makes sure the four characters cut off below are the keyword, since readShape takes the
        // text behind it.
        ASSERT_EQ(out.rfind("#box", 0), 0u);
        bool good = false;
        auto again = readShape<Box>(out.substr(4), nullptr, &good);
        EXPECT_TRUE(good);
        EXPECT_EQ(written(*again), out);
        // For the row with -u 0 the second box is read without the flag, so these two lines show
        // that leaving it out means the same.
        EXPECT_EQ(again->bumpScale(), box->bumpScale());
        EXPECT_EQ(again->bumpMapped(), box->bumpMapped());
    }
}

}  // namespace
