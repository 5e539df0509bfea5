// Plane: ray hits from either side, misses (parallel, behind, unlinked, no
// normal), texture coordinates in scene units along the plane's axes,
// reading and its messages, and the written form.
#include "shapes/plane.h"

#include <gtest/gtest.h>

#include <string>

#include "shape_testing.h"

namespace {

// A negative distance makes expectRay stop once it has checked for -1, so the normal, texCoord and
// entering of a miss row are fillers that nothing compares.
struct PlaneRay {
    const char* what;
    const char* plane;  // the text after "#plane"
    Point3 origin;
    Vector3 direction;
    double distance;  // -1 for a miss
    // The plane's own unit normal, not turned towards the ray: the floor hit from below still
    // expects (0, 1, 0).
    Vector3 normal;
    TexCoord2 texCoord;
    // True when the ray runs against the normal; this is what tells the two sides apart.
    bool entering;
};

// A floor through (1, -1, 2) facing +y: u along +x and v along -z, from the point.
constexpr const char* kFloor = "-m red -t -- 1 -1 2  0 3 0";
// A wall through the origin facing -z: u along -x, v along +y.
constexpr const char* kWall = "-m red -t -- 0 0 0  0 0 -0.5";

// Distances count along the unit direction. The slanting row drops 3 at 0.8 per unit, so 3 / 0.8 =
// 3.75, and moves 0.6 * 3.75 = 2.25 along x, which is its u. Starting on the plane is a miss, not
// a hit at 0. The 1e300 components would overflow a double if squared as they stand.
const PlaneRay kRays[] = {
    {"straight down onto the floor", kFloor, {3, 4, -1}, {0, -1, 0}, 5, {0, 1, 0}, {2, 3}, true},
    {"up from below the floor", kFloor, {0.5, -3, 2.25}, {0, 1, 0}, 2, {0, 1, 0}, {-0.5, -0.25}, false},
    {"slanting onto the floor", kFloor, {1, 2, 2}, {3, -4, 0}, 3.75, {0, 1, 0}, {2.25, 0}, true},
    {"parallel above the floor", kFloor, {0, 0, 0}, {1, 0, 0}, -1, {}, {}, false},
    {"away from the floor", kFloor, {0, 0, 0}, {0, 1, 0}, -1, {}, {}, false},
    {"starting on the floor", kFloor, {0, -1, 0}, {0, -1, 0}, -1, {}, {}, false},
    {"onto the back of a wall", kWall, {2, 3, 7}, {0, 0, -1}, 7, {0, 0, -1}, {-2, 3}, false},
    {"onto the face of a wall", kWall, {-2, 1, -4}, {0, 0, 1}, 4, {0, 0, -1}, {2, 1}, true},
    {"a tilted plane", "-m red -- 0 0 0  1 1 0", {3, 3, 0}, {-1, -1, 0}, 3 * std::sqrt(2.0),
     {std::sqrt(0.5), std::sqrt(0.5), 0}, {}, true},
    {"a zero normal is never hit", "-m red -- 0 0 0  0 0 0", {0, 5, 0}, {0, -1, 0}, -1, {}, {}, false},
    {"huge normal components", "-m red -- 0 0 0  0 1e300 1e300", {0, 0, 5}, {0, 0, -1}, 5,
     {0, std::sqrt(0.5), std::sqrt(0.5)}, {}, true},
};

TEST(PlaneTest, RayTable) {
    const auto material = plainMaterial();
    for (const PlaneRay& c : kRays) {
        SCOPED_TRACE(c.what);
        std::string messages;
        auto plane = readShape<Plane>(c.plane, &messages);
        // An unlinked plane lets the ray pass, so the hit rows would fail without this. The
        // pointer is raw, and material is declared outside the loop to outlive each plane.
        plane->link(material.get());
        expectRay(*plane, material.get(), c.origin, c.direction, c.distance, c.normal, c.texCoord, c.entering);
    }
}

TEST(PlaneTest, TextureAxes) {
    const struct {
        const char* normal;
        Vector3 u;
        Vector3 v;
    } cases[] = {
        {"0 1 0", {1, 0, 0}, {0, 0, -1}},
        {"0 -2 0", {-1, 0, 0}, {0, 0, -1}},
        {"0 0 1", {1, 0, 0}, {0, 1, 0}},
        {"1 0 0", {0, 0, -1}, {0, 1, 0}},
        {"0 1 1", {1, 0, 0}, {0, std::sqrt(0.5), -std::sqrt(0.5)}},  // a tie goes to the floor's axes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normal);
        // The axes are ready after reading alone, so no material is linked.
        auto plane = readShape<Plane>(std::string("-m red -- 0 0 0  ") + c.normal);
        expectNear(plane->axisU(), c.u, "u");
        expectNear(plane->axisV(), c.v, "v");
        // Right-handed: u x v is the normal.
        Vector3 n = plane->normal();
        // u x v has length 1, so the normal is brought to length 1 too: 0 -2 0 compares as 0 -1 0.
        n.normalize();
        expectNear(plane->axisU().cross(plane->axisV()), n, "u x v");
    }
}

TEST(PlaneTest, UnlinkedOrUntexturedPlanes) {
    auto unlinked = readShape<Plane>(kFloor);
    Intersection rec = recordFor({0, 5, 0}, {0, -1, 0});
    // Once linked, this floor would be hit at distance 6, from y = 5 down to y = -1.
    EXPECT_EQ(unlinked->intersect(rec), -1);

    const auto material = plainMaterial();
    auto plain = readShape<Plane>("-m red -- 0 0 0  0 1 0");
    plain->link(material.get());
    rec = recordFor({7, 5, 9}, {0, -1, 0});
    // A textured plane would store (7, -9) for this hit, so a coordinate that was written by
    // mistake shows up.
    rec.texCoord = TexCoord2(0.3, 0.7);
    ASSERT_NEAR(plain->intersect(rec), 5, kTolerance);
    expectNear(rec.texCoord, {0.3, 0.7}, "texCoord left as it was");
}

// A zero normal is reported but leaves the stream good, while a missing flag or number fails it.
TEST(PlaneTest, ReadMessages) {
    const struct {
        const char* text;
        const char* messages;
        bool good;
    } cases[] = {
        {"-m red -- 0 0 0  0 1 0", "", true},
        {"-m red -- 0 0 0  0 0 0",
         "ERROR: Plane: zero normal: the three numbers after the point give the direction the plane faces\n", true},
        {"-n floor -- 0 0 0  0 1 0", "ERROR: missing required flag: -m\nERROR: Plane: flag parsing failed!\n", false},
        {"-m red -- 0 0 0  0 1", "ERROR: Plane: unknown stream error\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string messages;
        bool good = false;
        readShape<Plane>(c.text, &messages, &good);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(good, c.good);
    }
}

// The normal is written as it was read, not at unit length: 0 3 0 stays 0 3 0.
TEST(PlaneTest, WrittenFormReadsBackTheSame) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"-m red -- 1 -1 2  0 3 0", "#plane -m red --\n  1 -1 2\n  0 3 0\n"},
        {"-m red -n floor -t -u 0.5 -- 0 0 0  0.2 1 0", "#plane -m red -n floor -t -u 0.5 --\n  0 0 0\n  0.2 1 0\n"},
    };
    for (const auto& c : cases) {
        auto plane = readShape<Plane>(c.text);
        const std::string out = written(*plane);
        EXPECT_EQ(out, c.expected);
        // rfind from position 0 tests for a prefix. It must hold before the six characters of
        // "#plane" are cut off, because readShape expects the text after the keyword.
        ASSERT_EQ(out.rfind("#plane", 0), 0u);
        auto again = readShape<Plane>(out.substr(6));
        EXPECT_EQ(written(*again), out);
    }
}

}  // namespace
