/*
 * Checks the tuple kinds for points, vectors, colours and texture coordinates: their arithmetic,
 * conversions, stream input and output, and the messages printed on bad input. Most expectations
 * compare whole tuples with ==, which EqualityIsExact shows to have no tolerance, so even a
 * last-digit change in a result fails. Where an operation reports to stderr, a CaptureStderr is
 * created before the call and its text is compared to the character, trailing blanks and newlines
 * included. Each test builds its own values and needs no other test to run first.
 */
#include "math/tuple.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "support/capture.h"

namespace {

TEST(Tuple, NormalizeZeroVectorPrintsOnceAndStaysZero) {
    CaptureStderr err;
    Vector3 v;
    Vector3& same = v.normalize();
    EXPECT_EQ(&same, &v);
    EXPECT_TRUE(v == Vector3(0, 0, 0));
    EXPECT_EQ(err.text(), "Cannot normalize 0-length vector \n");
}

// The length is 5, so the result is 3/5 and 4/5. Because == is exact, scaling by a precomputed 1/5
// would fail here: in doubles 3 * 0.2 is 0.6000000000000001, not 0.6.
TEST(Tuple, NormalizeAndNormalizedCopy) {
    Vector3 v(3, 0, 4);
    const Vector3 copy = v.normalizedCopy();
    EXPECT_TRUE(v == Vector3(3, 0, 4)) << "the copy must leave the original alone";
    v.normalize();
    EXPECT_TRUE(v == Vector3(0.6, 0, 0.8));
    EXPECT_TRUE(copy == Vector3(0.6, 0, 0.8));
    EXPECT_DOUBLE_EQ(Vector3(3, 0, 4).length(), 5.0);

    // The copying form has its own wording for zero length, without a newline at the end, so the
    // two messages are not interchangeable.
    CaptureStderr err;
    EXPECT_TRUE(Vector3().normalizedCopy() == Vector3());
    EXPECT_EQ(err.text(), "Warning:  cannot normalize zero length vector.");
}

TEST(Tuple, VectorProducts) {
    EXPECT_TRUE(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)) == Vector3(0, 0, 1));
    EXPECT_TRUE(Vector3(0, 1, 0).cross(Vector3(1, 0, 0)) == Vector3(0, 0, -1));
    // 1*4 + 2*(-5) + 3*6 = 12; a point is accepted as the right operand.
    EXPECT_DOUBLE_EQ(Vector3(1, 2, 3).dot(Point3(4, -5, 6)), 12.0);
    EXPECT_TRUE(-Vector3(1, -2, 0) == Vector3(-1, 2, 0));
    EXPECT_TRUE(Vector3(1, 2, 3) * 2 == Vector3(2, 4, 6));
    EXPECT_TRUE(Vector3(1, 2, 3) - Vector3(1, 1, 1) == Vector3(0, 1, 2));
}

TEST(Tuple, DivisionByZeroLeavesValueAndReports) {
    CaptureStderr err;
    const Vector3 v(1, 2, 3);
    EXPECT_TRUE(v / 0 == v);
    Color3 c(0.5, 0.25, 1);
    c /= 0.0;
    EXPECT_TRUE(c == Color3(0.5, 0.25, 1));
    // One line from / and one from /=, so neither form may stay silent or report twice.
    EXPECT_EQ(err.text(), "cannot divide by zero \ncannot divide by zero \n");
    EXPECT_TRUE(v / 2 == Vector3(0.5, 1, 1.5));
}

TEST(Tuple, ClampKeepsNaN) {
    Color3 c(-0.5, 0.5, 1.5);
    c.clamp(0, 1);
    EXPECT_TRUE(c == Color3(0, 0.5, 1));
    Color3 n(std::nan(""), 2, -1);
    n.clamp(0, 1);
    // Components are read one by one, since a tuple holding NaN equals nothing, not even itself.
    EXPECT_TRUE(std::isnan(n[0]));
    EXPECT_EQ(n[1], 1.0);
    EXPECT_EQ(n[2], 0.0);
}

TEST(Tuple, EqualityIsExact) {
    const Color3 a(0.3, 0.3, 0.3);
    // The nearest double above 0.3, the smallest difference there can be.
    const Color3 b(0.3, 0.3, std::nextafter(0.3, 1.0));
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    const Color3 n(std::nan(""), 0, 0);
    EXPECT_FALSE(n == n);
}

TEST(Tuple, KindsConvertAndKeepTheirMeaning) {
    const Point3 p(1, 2, 3);
    const Vector3 offset(p);  // position vector
    EXPECT_TRUE(offset == Vector3(1, 2, 3));
    const Point3 q = p + Vector3(1, 1, 1);
    EXPECT_TRUE(q == Point3(2, 3, 4));
    // Two points give the second minus the first: q - p.
    EXPECT_TRUE(Vector3(p, q) == Vector3(1, 1, 1));
    const Color3 fromVector(Vector3(0.1, 0.2, 0.3));
    EXPECT_TRUE(fromVector == Color3(0.1, 0.2, 0.3));
    Color3 assigned;
    assigned = p;
    EXPECT_TRUE(assigned == Color3(1, 2, 3));
    assigned = assigned;
    EXPECT_TRUE(assigned == Color3(1, 2, 3));

    // Only the first N of up to four numbers are kept.
    const TexCoord2 t(0.25, 0.75, 9, 9);
    EXPECT_EQ(t[0], 0.25);
    EXPECT_EQ(t[1], 0.75);
    const Point4 h(1, 2, 3, 4);
    EXPECT_EQ(h[3], 4.0);
    EXPECT_TRUE(Point3() == Point3(0, 0, 0));
}

TEST(Tuple, ColorAndTexCoordArithmetic) {
    const Color3 surface(0.5, 1, 0);
    const Color3 light(0.5, 0.5, 1);
    EXPECT_TRUE(surface * light == Color3(0.25, 0.5, 0));
    EXPECT_TRUE(surface + light == Color3(1, 1.5, 1));
    EXPECT_TRUE(surface * 2.0 == Color3(1, 2, 0));
    EXPECT_DOUBLE_EQ(Color3(1, 2, 3).meanSquare(), 14.0 / 3.0);

    Color3 c(1, 2, 3);
    c *= Color3(2, 0, -1);
    EXPECT_TRUE(c == Color3(2, 0, -3));

    const TexCoord2 a(0.5, 0.25);
    EXPECT_TRUE(a + TexCoord2(0.5, 0.5) == TexCoord2(1, 0.75));
    EXPECT_TRUE(a - TexCoord2(0.5, 0.5) == TexCoord2(0, -0.25));
    EXPECT_TRUE(a * 4.0 == TexCoord2(2, 1));
}

TEST(Tuple, WritesWithStreamFormattingAndSingleBlanks) {
    std::ostringstream out;
    out << Point3(0.1, 100000, 1234567);
    // Default precision is six significant digits: 100000 just fits, 1234567 turns to exponent
    // form.
    EXPECT_EQ(out.str(), "0.1 100000 1.23457e+06");

    std::ostringstream fixed;
    // The precision has to hold for every component of both tuples. 0.125 lies exactly halfway and
    // is expected to round to the even digit, 0.12.
    fixed << std::fixed << std::setprecision(2) << Color3(1, 0.5, 0.125) << '|' << TexCoord2(1, 2);
    EXPECT_EQ(fixed.str(), "1.00 0.50 0.12|1.00 2.00");

    std::ostringstream point;
    point << Point3(1, 0.5, 2);
    EXPECT_EQ(point.str(), "1 0.5 2");
}

TEST(Tuple, ReadsThroughCommentsAndLines) {
    std::istringstream in("1 /* a comment */ 2.5\n// a line comment\n-3e1 next");
    Point3 p;
    in >> p;
    // Reading must stop right after -3e1; running on to the end of the input would set eofbit and
    // lose "next".
    EXPECT_TRUE(in.good());
    EXPECT_TRUE(p == Point3(1, 2.5, -30));
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "next");
}

TEST(Tuple, ReadingFailures) {
    struct Case {
        const char* text;
        Color3 expected;
        bool failed;
        const char* message;
    };
    // Running out of input fails the stream and leaves zeros. A word counts as 0 with a warning
    // and reading goes on to the 3, while a number beyond the double range fails the stream and
    // the 3 after it is not stored.
    const Case cases[] = {
        {"0.5 0.25", Color3(0.5, 0.25, 0), true, ""},
        {"", Color3(0, 0, 0), true, ""},
        {"1 red 3", Color3(1, 0, 3), false, "WARNING: expected a number, read \"red\" as 0\n"},
        {"1 1e999 3", Color3(1, 0, 0), true, "ERROR: expected double, got 1e999\n"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        // Starting from 7 shows that components without a number are set to 0, not left alone.
        Color3 color(7, 7, 7);
        CaptureStderr err;
        in >> color;
        EXPECT_TRUE(color == c.expected) << c.text << " gave " << color;
        EXPECT_EQ(in.fail(), c.failed) << c.text;
        EXPECT_EQ(err.text(), c.message) << c.text;
    }
}

}  // namespace
