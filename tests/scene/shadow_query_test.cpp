// Shadow rays answered at the first blocker, with or without the blocker of
// an earlier ray tried first, must give the answer of the nearest hit: for
// every shape kind, groups scanned in file order and
// through hierarchies, transformed groups, macro and included-scene
// instances, meshes and planes, with rays that hit, miss, graze, start
// inside a shape or on a surface, and windows that end before the blocker,
// on it or just beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/intersection.h"
#include "model/shape.h"
#include "scene/bvh.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "scene/scene_reading.h"
#include "shapes/sphere.h"
#include "support/temp_dir.h"

namespace {

struct ShortcutGuard {
    ~ShortcutGuard() { setShadowShortcuts(true); }
};

// Whether a distance falls in a shadow window as the lights compare it:
// near < t < far, or near < t for an infinite far.
bool inWindow(double t, double near, double far) { return t > near && (std::isinf(far) || t < far); }

bool sameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

const char* const kHead =
    "#version QRBKX417FALL2005\n"
    "#camera 0 0 12  0 0 -1  0 1 0  40\n"
    "#light_point -- 1 1 1  0 8 4  1 0 0\n"
    "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n";

// A tetrahedron for the mesh cases.
const char* const kMeshFile =
    "v 0 0 0\nv 1.5 0 0\nv 0 1.5 0\nv 0 0 1.5\n"
    "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

// Every kind of primitive, for the small groups.
const std::string kShapes =
    "#sphere -m red -- -2 1 0 0.8\n"
    "#box -m red -- 2 1 0  1.2 0.8 1.6\n"
    "#cylinder -m red -c -- 0 -2 0 0.5 1.2\n"
    "#cone -m red -c -- -2.5 -2 0.5 0.6 1.3\n"
    "#torus -m red -- 2.5 -2 0 0.7 0.2\n"
    "#triangle -m red -- -1 2 -1  1 2.5 -1  0 3.5 0\n"
    "#mesh -m red -f tet.obj --\n"
    "#plane -m red -- 0 -4 0  0 1 0.1\n";

std::string spheresAndBoxes(int count, double x0) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string x = std::to_string(x0 + 0.9 * (i % 5));
        const std::string y = std::to_string(-2.0 + 0.9 * (i / 5));
        if (i % 3 == 2)
            text += "#box -m red -- " + x + " " + y + " 0.3  0.6 0.5 0.7\n";
        else
            text += "#sphere -m red -- " + x + " " + y + " " + std::to_string(0.2 * (i % 4)) + " 0.4\n";
    }
    return text;
}

struct SceneCase {
    const char* label;
    std::string body;
    bool rootAccelerated;
};

std::vector<SceneCase> sceneCases() {
    return {
        {"every shape, scanned", kShapes, false},
        {"every shape and many spheres and boxes, through a hierarchy", kShapes + spheresAndBoxes(30, -2.0), true},
        {"four spheres alone, through a hierarchy", spheresAndBoxes(2, -1.0) + spheresAndBoxes(2, 1.0), true},
        {"transformed groups, scanned",
         "#group_begin -- #translate 1 0.5 0 #rotate 30 0 1 1 #scale 1.5 0.7 1.2\n" + kShapes +
             "#group_end\n"
             "#group_begin -- #scale 2 2 2 #group_begin -- #translate -1 1 0 " +
             spheresAndBoxes(6, -1.0) +
             "#group_end #group_end\n"
             "#group_begin -- #scale 1 0.00001 1 #box -m red -- 0 0 0  6 60000 6 #group_end\n",
         false},
        {"transformed groups with hierarchies inside",
         "#group_begin -- #rotate 45 1 0 0 " + spheresAndBoxes(15, -2.0) +
             "#group_end\n"
             "#group_begin -- #translate 0 -3 0 #scale 0.5 0.5 0.5 " +
             spheresAndBoxes(12, -3.0) + "#group_end\n#plane -m red -- 0 -4 0  0 1 0\n",
         false},
        {"macro instances",
         "#macro_begin -n thing --\n" + kShapes + spheresAndBoxes(5, 0.0) +
             "#macro_end\n"
             "#macro_instance thing\n"
             "#group_begin -- #translate 0.3 0.2 -2 #rotate 20 1 0 0 #macro_instance thing #group_end\n"
             "#group_begin -- #scale 0.5 0.5 0.5 #macro_instance thing #group_end\n",
         false},
        {"included scenes",
         "#rayfile_include -n part -f part.ray --\n"
         "#rayfile_instance part\n"
         "#group_begin -- #translate 1 -1 -1 #rotate -40 0 0 1 #rayfile_instance part #group_end\n" +
             spheresAndBoxes(3, 2.0),
         false},
        {"meshes and planes",
         "#mesh -m red -f tet.obj --\n"
         "#group_begin -- #translate -2 0 0 #scale 2 1 1 #mesh -m red -f tet.obj -- #group_end\n"
         "#plane -m red -- 0 -1 0  0 1 0\n#plane -m red -- 0 0 -3  0.2 0 1\n",
         false},
    };
}

class ShadowQueryTest : public ::testing::Test {
protected:
    SceneRead read(const SceneCase& c) {
        dir_.write("tet.obj", kMeshFile);
        dir_.write("part.ray", std::string(kHead) + kShapes + spheresAndBoxes(13, -1.0) + "#rayfile_end\n");
        return readSceneText(dir_, std::string(kHead) + c.body + "#rayfile_end\n");
    }

    TempDir dir_;
};

// The root's shadow answer for one ray and window, with the early answers
// and with the nearest hit, must agree; counts the rays the nearest hit
// blocks.
class Checker {
public:
    explicit Checker(const Group& root) : root_(root) {}

    void expectSame(const Point3& origin, const Vector3& direction, double near, double far) {
        Intersection slow;
        slow.ray.setOrigin(origin);
        slow.ray.setDirection(direction);
        Intersection fast;
        fast.ray = slow.ray;
        setShadowShortcuts(false);
        const double t = root_.occluderDistance(slow, near, far);
        setShadowShortcuts(true);
        const double d = root_.occluderDistance(fast, near, far);
        ++rays_;
        if (inWindow(t, near, far)) ++blocked_;
        expectAnswer(d, t, origin, direction, near, far, "early");
        // With the last blocker tried first, as the renderer's cache keeps
        // it from ray to ray, and with every child named in turn.
        Intersection hinted;
        hinted.ray = slow.ray;
        expectAnswer(root_.occluderDistanceWith(hinted, near, far, carried_), t, origin, direction, near, far,
                     "carried hint");
        const int children = static_cast<int>(root_.children().size());
        for (int child = -1; child <= children; child += 1 + children / 6) {
            BlockerHint named;
            named.child = child;
            expectAnswer(root_.occluderDistanceWith(hinted, near, far, named), t, origin, direction, near, far,
                         "hint " + std::to_string(child));
        }
    }

    void expectAnswer(double d, double t, const Point3& origin, const Vector3& direction, double near, double far,
                      const std::string& how) {
        if (inWindow(d, near, far) != inWindow(t, near, far) && ++failures_ <= 3)
            ADD_FAILURE() << how << ": origin " << origin[0] << " " << origin[1] << " " << origin[2]
                          << " direction " << direction[0] << " " << direction[1] << " " << direction[2]
                          << ": nearest " << t << " answer " << d << " window " << near << " " << far;
    }

    int failures() const { return failures_; }
    int rays() const { return rays_; }
    int blocked() const { return blocked_; }

private:
    const Group& root_;
    BlockerHint carried_;
    int rays_ = 0;
    int blocked_ = 0;
    int failures_ = 0;
};

TEST_F(ShadowQueryTest, EarlyAnswersAreTheNearestHitsAnswers) {
    const ShortcutGuard guard;
    for (const SceneCase& c : sceneCases()) {
        SCOPED_TRACE(c.label);
        const SceneRead scene = read(c);
        ASSERT_EQ(scene.messages, "");
        const Group& root = scene.scene->root();
        EXPECT_EQ(root.accelerated(), c.rootAccelerated);
        Checker check(root);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coordinate(-4, 4);
        std::normal_distribution<double> component(0, 1);
        auto randomDirection = [&] { return Vector3(component(random), component(random), component(random)); };
        for (int i = 0; i < 1500 && check.failures() == 0; ++i) {
            const Point3 origin(coordinate(random), coordinate(random), coordinate(random));
            const Vector3 direction = randomDirection();
            // Windows of every kind for a ray that may or may not hit.
            for (const double far : {HUGE_VAL, 0.5, 3.0, 40.0})
                check.expectSame(origin, direction, kRayEpsilon, far);
            Intersection probe;
            probe.ray.setOrigin(origin);
            probe.ray.setDirection(direction);
            const double t = root.intersect(probe);
            if (t <= kRayEpsilon) continue;
            // A window that ends on the nearest hit or just beside it, in
            // double and in single precision, and one that ends before it
            // (the light nearer than the blocker).
            const float tf = static_cast<float>(t);
            for (const double far : {t, std::nextafter(t, 0.0), std::nextafter(t, HUGE_VAL),
                                     static_cast<double>(std::nextafter(tf, 0.0f)), static_cast<double>(tf),
                                     static_cast<double>(std::nextafter(tf, HUGE_VALF)), t * 0.5, t * (1 + 1e-9)})
                check.expectSame(origin, direction, kRayEpsilon, far);
            check.expectSame(origin, direction, t, HUGE_VAL);
            check.expectSame(origin, direction, std::nextafter(t, 0.0), 2 * t);
            // From the hit itself (the surface met again at or near 0) and
            // from just above it, as a lit point's shadow rays start, both
            // along the normal's side and through the surface (inside).
            Vector3 normal = probe.normal;
            if (normal.dot(probe.ray.direction) > 0) normal = -normal;
            const Point3 above = probe.hitPoint + normal * kRayEpsilon;
            for (int k = 0; k < 3; ++k) {
                const Vector3 onward = randomDirection();
                check.expectSame(probe.hitPoint, onward, kRayEpsilon, 30.0);
                check.expectSame(probe.hitPoint, onward, kRayEpsilon, HUGE_VAL);
                check.expectSame(above, onward, kRayEpsilon, 6.0);
                check.expectSame(above, onward, kRayEpsilon, HUGE_VAL);
            }
            // Grazing: along the surface, through the hit point.
            const Vector3 along = normal.cross(randomDirection());
            if (along.length() > 0) {
                check.expectSame(probe.hitPoint - along.normalizedCopy() * 2.0, along, kRayEpsilon, 4.0);
                check.expectSame(probe.hitPoint - along.normalizedCopy() * 2.0, along, kRayEpsilon, HUGE_VAL);
            }
        }
        // Rays from the centre of every sphere at the root: inside a shape.
        for (const auto& child : root.children())
            if (const Sphere* sphere = Sphere::of(*child))
                for (int k = 0; k < 20; ++k) {
                    check.expectSame(sphere->center(), randomDirection(), kRayEpsilon, HUGE_VAL);
                    check.expectSame(sphere->center(), randomDirection(), kRayEpsilon, sphere->radius());
                }
        EXPECT_EQ(check.failures(), 0);
        EXPECT_GT(check.blocked(), check.rays() / 20) << check.rays() << " rays";
    }
}

TEST_F(ShadowQueryTest, PrimitiveShapesAnswerTheirDistanceItself) {
    // Groups rely on it to tell a hit near the far end from one beyond it.
    const SceneRead scene = read(sceneCases()[0]);
    ASSERT_EQ(scene.messages, "");
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-4, 4);
    std::normal_distribution<double> component(0, 1);
    int hits = 0;
    for (const auto& child : scene.scene->root().children()) {
        ASSERT_NE(dynamic_cast<const Shape*>(child.get()), nullptr);
        for (int i = 0; i < 3000; ++i) {
            Intersection a;
            a.ray.setOrigin(Point3(coordinate(random), coordinate(random), coordinate(random)));
            a.ray.setDirection(Vector3(component(random), component(random), component(random)));
            Intersection b;
            b.ray = a.ray;
            const double t = child->intersect(a);
            const double d = child->occluderDistance(b, kRayEpsilon, 1.0);
            if (t >= 0) ++hits;
            EXPECT_TRUE(sameNumber(t, d)) << child->name() << ": " << t << " against " << d;
        }
    }
    EXPECT_GT(hits, 1000);
}

}  // namespace
