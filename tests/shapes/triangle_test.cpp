// Triangle: the ray table (both sides, vertices, edges, parallel rays, the
// plane behind the ray), texture interpolation, the degenerate triangle,
// reading, writing and the unlinked empty node.
#include "shapes/triangle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shapes/shape_testing.h"

namespace {

// Triangles are built from their text form by readShape, linked to a material, and hit with a
// single ray whose record intersect fills in. The returned distance is checked first, then the hit
// point, normal, side and texture coordinate left in the record. Linking has to come before
// intersecting, because an unlinked triangle lets the ray pass. The remaining tests look at the
// reader's messages and at the written form, which must read back to the same text. The shared
// triangle lies in z = 0 with its legs on the axes, so the weights of P1 and P2 are simply the x
// and y of the hit.
constexpr const char* kUnitTriangle = "-m red -- 0 0 0  1 0 0  0 1 0";

// One row of the ray table. For a row with a negative t, normal and entering are not compared, so
// such rows leave them empty.
struct TriangleCase {
    const char* what;
    const char* text;
    Point3 origin;
    Vector3 direction;
    double t;  // any negative value: expect a negative result
    Vector3 normal;
    // True when the ray runs against the normal given by the vertex order, false when it comes
    // from behind; the expected normal faces the ray either way.
    bool entering;
};

TEST(TriangleIntersect, RayTable) {
    // Length of the direction (0.25, 0.25, -1), about 1.0607. From z = 1 the ray needs exactly one
    // such step to reach z = 0, so this is its distance.
    const double slant = std::sqrt(0.25 * 0.25 * 2 + 1);
    const TriangleCase cases[] = {
        {"front side", kUnitTriangle, {0.25, 0.25, 1}, {0, 0, -1}, 1, {0, 0, 1}, true},
        {"back side: normal turned to the ray", kUnitTriangle, {0.25, 0.25, -1}, {0, 0, 1}, 1, {0, 0, -1}, false},
        {"oblique ray", kUnitTriangle, {0, 0, 1}, {0.25, 0.25, -1}, slant, {0, 0, 1}, true},
        {"through vertex P0", kUnitTriangle, {0, 0, 2}, {0, 0, -1}, 2, {0, 0, 1}, true},
        {"through vertex P1", kUnitTriangle, {1, 0, 2}, {0, 0, -1}, 2, {0, 0, 1}, true},
        {"through vertex P2", kUnitTriangle, {0, 1, 2}, {0, 0, -1}, 2, {0, 0, 1}, true},
        {"on the edge P0-P1", kUnitTriangle, {0.5, 0, 2}, {0, 0, -1}, 2, {0, 0, 1}, true},
        {"on the edge P0-P2", kUnitTriangle, {0, 0.5, 2}, {0, 0, -1}, 2, {0, 0, 1}, true},
        {"on the edge P1-P2", kUnitTriangle, {0.5, 0.5, 2}, {0, 0, -1}, 2, {0, 0, 1}, true},
        {"outside beyond the long edge", kUnitTriangle, {0.6, 0.6, 1}, {0, 0, -1}, -1, {}, false},
        {"outside, negative alpha", kUnitTriangle, {-0.1, 0.5, 1}, {0, 0, -1}, -1, {}, false},
        {"outside, negative beta", kUnitTriangle, {0.5, -0.1, 1}, {0, 0, -1}, -1, {}, false},
        {"parallel, in the plane", kUnitTriangle, {-1, 0.25, 0}, {1, 0, 0}, -1, {}, false},
        {"parallel, above the plane", kUnitTriangle, {-1, 0.25, 1}, {1, 0, 0}, -1, {}, false},
        {"plane behind the ray", kUnitTriangle, {0.25, 0.25, 1}, {0, 0, 1}, -1, {}, false},
        {"reversed winding, raised plane", "-m red -- 0 0 2  0 1 2  1 0 2", {0.25, 0.25, 5}, {0, 0, -1}, 3,
         {0, 0, 1}, false},
        {"tilted triangle", "-m red -- 1 0 0  0 1 0  0 0 1", {0, 0, 0}, {1, 1, 1}, 1 / std::sqrt(3.0),
         {-1 / std::sqrt(3.0), -1 / std::sqrt(3.0), -1 / std::sqrt(3.0)}, false},
    };
    const auto material = plainMaterial();
    for (const TriangleCase& c : cases) {
        auto triangle = readShape<Triangle>(c.text);
        triangle->link(material.get());
        Intersection rec = recordFor(c.origin, c.direction);
        const double t = triangle->intersect(rec);
        // Only the sign matters for a miss: a plane behind the ray gives its own negative
        // parameter, not a fixed value.
        if (c.t < 0) {
            EXPECT_LT(t, 0) << c.what;
            continue;
        }
        EXPECT_NEAR(t, c.t, kTolerance) << c.what;
        // The expected point comes from the table's distance, not the returned one, so an error in
        // t cannot hide itself here.
        expectNear(rec.hitPoint, rec.ray.pointAt(c.t), c.what);
        expectNear(rec.normal, c.normal, c.what);
        EXPECT_EQ(rec.entering, c.entering) << c.what;
        EXPECT_EQ(rec.material, material.get()) << c.what;
    }
}

// From z = 1 going up, the plane z = 0 lies at parameter -1, the same number that other misses
// return. The hit point tells them apart: it has been written, so a negative result does not mean
// an untouched record.
TEST(TriangleIntersect, PlaneBehindFillsTheRecordAndReturnsItsParameter) {
    const auto material = plainMaterial();
    auto triangle = readShape<Triangle>(kUnitTriangle);
    triangle->link(material.get());
    Intersection rec = recordFor({0.25, 0.25, 1}, {0, 0, 1});
    EXPECT_NEAR(triangle->intersect(rec), -1, kTolerance);
    expectNear(rec.hitPoint, {0.25, 0.25, 0}, "hitPoint");
}

// The edges (1, 1, 1) and (2, 2, 2) have a zero cross product. Normalizing it reports a message,
// but reading still succeeds and the normal stays zero.
TEST(TriangleDegenerate, CollinearVerticesNeverHit) {
    std::string messages;
    bool good = false;
    auto triangle = readShape<Triangle>("-m red -- 0 0 0  1 1 1  2 2 2", &messages, &good);
    EXPECT_TRUE(good);
    EXPECT_EQ(messages, zeroNormalizeMessage());
    expectNear(triangle->normal(), {0, 0, 0}, "normal");

    const auto material = plainMaterial();
    triangle->link(material.get());
    // The origin lies on the line through the vertices, and one direction runs along that line.
    for (const Vector3& d : {Vector3(0, 0, -1), Vector3(1, -1, 0), Vector3(-1, -1, -1), Vector3(1, 0, 0)}) {
        Intersection rec = recordFor({0.5, 0.5, 0.5}, d);
        EXPECT_EQ(triangle->intersect(rec), -1) << str(d);
    }
}

TEST(TriangleTexture, InterpolatedOnlyWithATexturedMaterial) {
    auto triangle = readShape<Triangle>("-m tex -t -- 0 0 0  0 0   1 0 0  1 0   0 1 0  0 1");
    const auto textured = texturedMaterial();
    ASSERT_TRUE(textured->hasTexture());
    triangle->link(textured.get());
    Intersection rec = recordFor({0.25, 0.5, 1}, {0, 0, -1});
    ASSERT_NEAR(triangle->intersect(rec), 1, kTolerance);
    expectNear(rec.texCoord, {0.25, 0.5}, "texCoord, textured material");

    const auto plain = plainMaterial();
    // Linking again replaces the material while the triangle keeps its -t flag, so the material
    // alone makes the difference.
    triangle->link(plain.get());
    Intersection rec3 = recordFor({0.25, 0.5, 1}, {0, 0, -1});
    // A marker value that must survive the hit.
    rec3.texCoord = TexCoord2(7, 8);
    ASSERT_NEAR(triangle->intersect(rec3), 1, kTolerance);
    expectNear(rec3.texCoord, {7, 8}, "texCoord, plain material");
}

// The offset and the unequal steps expose mistakes that unit coordinates would hide: swapping the
// two weights would give (2, 3).
TEST(TriangleTexture, OffsetCoordinates) {
    auto triangle = readShape<Triangle>("-m tex -t -- 0 0 0  1 2   1 0 0  3 2   0 1 0  1 6");
    const auto textured = texturedMaterial();
    triangle->link(textured.get());
    Intersection rec = recordFor({0.25, 0.5, 1}, {0, 0, -1});
    ASSERT_NEAR(triangle->intersect(rec), 1, kTolerance);
    // T0 + 0.25 (T1 - T0) + 0.5 (T2 - T0) = (1, 2) + (0.5, 0) + (0, 2)
    expectNear(rec.texCoord, {1.5, 4}, "texCoord");
}

// The same ray hits at distance 1 in the ray table, so the miss comes from the absent material
// alone.
TEST(TriangleEmptyNode, UnlinkedTriangleLetsEveryRayPass) {
    auto triangle = readShape<Triangle>(kUnitTriangle);
    Intersection rec = recordFor({0.25, 0.25, 1}, {0, 0, -1});
    EXPECT_EQ(triangle->intersect(rec), -1);
}

// The normal is (P1 - P0) x (P2 - P0), here x cross y = z, and is ready after reading without a
// link.
TEST(TriangleRead, NormalFromWinding) {
    auto triangle = readShape<Triangle>(kUnitTriangle);
    expectNear(triangle->normal(), {0, 0, 1}, "normal");
    expectNear(triangle->vertex(1), {1, 0, 0}, "P1");
}

TEST(TriangleRead, Messages) {
    const struct {
        const char* text;
        const char* lastLine;
    } cases[] = {
        {"-- 0 0 0  1 0 0  0 1 0", "ERROR: Triangle: flag parsing failed!\n"},
        {"-m red 0 0 0", "ERROR: Triangle: flag parsing failed!\n"},
        {"-m red -- 0 0 0  1 0 0  0 1", "ERROR: Triangle: unknown stream error\n"},
        {"-m red -t -- 0 0 0 0 0  1 0 0 1 0  0 1 0", "ERROR: Triangle: unknown stream error\n"},
    };
    for (const auto& c : cases) {
        std::string messages;
        // Starts true so that the reader has to clear it.
        bool good = true;
        auto triangle = readShape<Triangle>(c.text, &messages, &good);
        EXPECT_FALSE(good) << c.text;
        const std::string last(c.lastLine);
        // Keeps the unsigned subtraction below from wrapping when the messages are shorter than
        // the expected line.
        ASSERT_GE(messages.size(), last.size()) << c.text;
        EXPECT_EQ(messages.substr(messages.size() - last.size()), last) << c.text;
        // The normal is only computed from a complete set of vertices.
        expectNear(triangle->normal(), {0, 0, 0}, c.text);
    }
}

TEST(TriangleWrite, ExactLayoutAndRoundTrip) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"-m red -n tri -t -- 0 0 0 0 0  1 0 0 1 0  0 1 0 0 1",
         "#triangle -m red -n tri -t --\n  0 0 0   0 0\n  1 0 0   1 0\n  0 1 0   0 1\n"},
        {"-m red -- 0 0 0  1 0 0  0 1 0", "#triangle -m red --\n  0 0 0\n  1 0 0\n  0 1 0\n"},
        // Bump-mapped triangles read coordinates but write neither -u nor them.
        {"-m red -u 0.3 -- 0 0 0 0.1 0.2  1 0 0 0.3 0.4  0 1 0 0.5 0.6",
         "#triangle -m red --\n  0 0 0\n  1 0 0\n  0 1 0\n"},
        {"-m red -t -u 2 -- 0 0 0 0.1 0.2  1 0 0 0.3 0.4  0 1 0 0.5 0.6",
         "#triangle -m red -t --\n  0 0 0   0.1 0.2\n  1 0 0   0.3 0.4\n  0 1 0   0.5 0.6\n"},
    };
    for (const auto& c : cases) {
        bool good = false;
        auto triangle = readShape<Triangle>(c.text, nullptr, &good);
        ASSERT_TRUE(good) << c.text;
        const std::string out = written(*triangle);
        EXPECT_EQ(out, c.expected) << c.text;

        ASSERT_EQ(out.rfind("#triangle", 0), 0u);
        // Drops the nine characters of "#triangle", since readShape takes the text after the
        // keyword. For the row with -u alone, the first read takes 15 numbers and this one 9, as
        // the written form has lost the flag.
        auto again = readShape<Triangle>(out.substr(9), nullptr, &good);
        EXPECT_TRUE(good);
        EXPECT_EQ(written(*again), out);
        expectNear(again->normal(), triangle->normal(), c.text);
    }
}

}  // namespace
