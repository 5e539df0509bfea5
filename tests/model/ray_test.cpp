// Ray: which ways of setting a direction normalise it and which do not.
#include "model/ray.h"

#include <gtest/gtest.h>

#include "support/capture.h"

namespace {

// Points are passed through Vector3 first. The checks are non-fatal, so one failing component
// still lets the others report.
void expectVector(const Vector3& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v[0], x);
    EXPECT_DOUBLE_EQ(v[1], y);
    EXPECT_DOUBLE_EQ(v[2], z);
}

TEST(Ray, DefaultIsAllZero) {
    const Ray ray;
    expectVector(Vector3(ray.origin), 0, 0, 0);
    expectVector(ray.direction, 0, 0, 0);
}

TEST(Ray, ConstructorAndSetDirectionNormalise) {
    // Length 5, so (0, 3, 4) becomes (0, 0.6, 0.8).
    const Ray ray(Point3(1, 2, 3), Vector3(0, 3, 4));
    expectVector(Vector3(ray.origin), 1, 2, 3);
    expectVector(ray.direction, 0, 0.6, 0.8);

    Ray set;
    set.setOrigin(Point3(-1, 0, 0));
    set.setDirection(Vector3(0, 0, -5));
    expectVector(Vector3(set.origin), -1, 0, 0);
    expectVector(set.direction, 0, 0, -1);
}

TEST(Ray, CopyNormalisesAssignmentDoesNot) {
    Ray source;
    source.direction = Vector3(2, 0, 0);  // plain field assignment

    const Ray copied(source);
    expectVector(copied.direction, 1, 0, 0);

    Ray assigned;
    // Must stay a separate statement: "Ray assigned = source" would run the copy constructor,
    // which normalises.
    assigned = source;
    expectVector(assigned.direction, 2, 0, 0);
}

TEST(Ray, ZeroDirectionStaysZeroWithTheMessage) {
    std::string expected;
    {
        // The expected text comes from Vector3 itself; the block ends this capture before the next
        // one starts.
        CaptureStderr capture;
        Vector3 zero;
        zero.normalize();
        expected = capture.text();
    }
    // Without this, two silent calls would compare equal below.
    ASSERT_FALSE(expected.empty());

    CaptureStderr capture;
    Ray ray;
    ray.setDirection(Vector3(0, 0, 0));
    expectVector(ray.direction, 0, 0, 0);
    EXPECT_EQ(capture.text(), expected);
}

TEST(Ray, PointAt) {
    const Ray ray(Point3(1, 1, 1), Vector3(0, 0, 2));
    // The stored direction is (0, 0, 1), so z is 1 + 2.5 = 3.5; unnormalised it would be 6.
    const Point3 p = ray.pointAt(2.5);
    expectVector(Vector3(p), 1, 1, 3.5);
    const Point3 back = ray.pointAt(-1);
    expectVector(Vector3(back), 1, 1, 0);
}

}  // namespace
