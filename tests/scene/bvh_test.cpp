// The group hierarchy must give exactly the results of the file-order scan:
// whole renders of the example scenes and of generated scenes, nearest-hit
// records for many rays, ties between coincident children, rays that start
// inside the boxes and rays along the axes.
#include "scene/bvh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "model/material.h"
#include "render/raytrace.h"
#include "render/render_testing.h"
#include "scene/bounds.h"
#include "scene/group.h"
#include "scene/macro_instance.h"
#include "scene/ray_file.h"
#include "scene/ray_file_instance.h"
#include "shapes/sphere.h"
#include "support/capture.h"

namespace {

// Turns the hierarchies back on however a test ends.
struct AccelerationGuard {
    ~AccelerationGuard() { setGroupAcceleration(true); }
};

// Sets the child count from which groups build hierarchies, and restores it.
class MinChildrenGuard {
public:
    explicit MinChildrenGuard(std::size_t count) : saved_(minAcceleratedChildren()) { setMinAcceleratedChildren(count); }
    ~MinChildrenGuard() { setMinAcceleratedChildren(saved_); }
    MinChildrenGuard(const MinChildrenGuard&) = delete;
    MinChildrenGuard& operator=(const MinChildrenGuard&) = delete;

private:
    std::size_t saved_;
};

// Every group of the tree, macro bodies and included roots once each.
void collectGroups(const Group& group, std::vector<const Group*>& out) {
    for (const Group* seen : out)
        if (seen == &group) return;
    out.push_back(&group);
    for (const auto& child : group.children()) {
        if (const auto* g = dynamic_cast<const Group*>(child.get())) collectGroups(*g, out);
        if (const auto* m = dynamic_cast<const MacroInstance*>(child.get()); m && m->group()) collectGroups(*m->group(), out);
        if (const auto* r = dynamic_cast<const RayFileInstance*>(child.get()); r && r->group())
            collectGroups(*r->group(), out);
    }
}

int acceleratedGroups(const RayFile& scene) {
    std::vector<const Group*> groups;
    collectGroups(scene.root(), groups);
    int count = 0;
    for (const Group* g : groups) count += g->accelerated() ? 1 : 0;
    return count;
}

bool samePixel(const Image::Pixel& a, const Image::Pixel& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Renders the scene with and without the hierarchies and expects the same
// numbers in every pixel (and so the same bytes in any saved picture).
void expectSameRender(const RayFile& scene, int size, const std::string& label) {
    const AccelerationGuard guard;
    Image fast(size, size);
    Image slow(size, size);
    setGroupAcceleration(true);
    raytrace(scene, fast);
    setGroupAcceleration(false);
    raytrace(scene, slow);
    int differing = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (!samePixel(fast.getPixel(x, y), slow.getPixel(x, y))) {
                if (differing == 0) ADD_FAILURE() << label << ": first differing pixel " << x << ", " << y;
                ++differing;
            }
    EXPECT_EQ(differing, 0) << label;
}

bool sameNumber(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

template <typename T>
bool sameTuple(const T& a, const T& b, int n) {
    for (int i = 0; i < n; ++i)
        if (!sameNumber(a[i], b[i])) return false;
    return true;
}

// The root's nearest hit for one ray, with and without the hierarchies: the
// same distance and the same record, field by field.
void expectSameHit(const RayFile& scene, const Point3& origin, const Vector3& direction) {
    const AccelerationGuard guard;
    Intersection fast;
    Intersection slow;
    fast.ray.setOrigin(origin);
    fast.ray.setDirection(direction);
    slow.ray = fast.ray;
    setGroupAcceleration(true);
    const double tFast = scene.root().intersect(fast);
    setGroupAcceleration(false);
    const double tSlow = scene.root().intersect(slow);
    const std::string ray = "ray " + std::to_string(origin[0]) + " " + std::to_string(origin[1]) + " " +
                            std::to_string(origin[2]) + " towards " + std::to_string(direction[0]) + " " +
                            std::to_string(direction[1]) + " " + std::to_string(direction[2]);
    ASSERT_TRUE(sameNumber(tFast, tSlow)) << ray << ": " << tFast << " vs " << tSlow;
    if (tSlow < 0) return;
    EXPECT_TRUE(sameTuple(fast.hitPoint, slow.hitPoint, 3)) << ray;
    EXPECT_TRUE(sameTuple(fast.normal, slow.normal, 3)) << ray;
    EXPECT_EQ(fast.material, slow.material) << ray;
    // The texture coordinate is read only for textured materials; others
    // keep whatever an earlier child left, which depends on the visit order.
    if (slow.material != nullptr && slow.material->hasTexture()) {
        EXPECT_TRUE(sameTuple(fast.texCoord, slow.texCoord, 2)) << ray;
    }
    EXPECT_EQ(fast.entering, slow.entering) << ray;
}

// Options of the generated scenes.
struct Generated {
    unsigned seed;
    int spheres;
    bool unsafeTexture;  // a textured material on an untextured sphere at the root
};

class SceneWriter {
public:
    explicit SceneWriter(unsigned seed) : random_(seed) {}

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string num(double v) {
        std::ostringstream s;
        s.precision(17);
        s << v;
        return s.str();
    }
    std::string point(double range) {
        return num(uniform(-range, range)) + " " + num(uniform(-range, range)) + " " + num(uniform(-range, range));
    }
    const char* plain() {
        static const char* const names[] = {"matte", "mirror", "glass", "red"};
        return names[pick(4)];
    }

    // One random primitive within range of the origin.
    std::string shape(double range) {
        switch (pick(7)) {
            case 0:
                return std::string("#sphere -m ") + plain() + " -- " + point(range) + " " + num(uniform(0.1, 0.7)) + "\n";
            case 1:
                return "#sphere -m checker -t -- " + point(range) + " " + num(uniform(0.1, 0.7)) + "\n";
            case 2:
                return std::string("#box -m ") + (pick(2) ? "checker -t" : plain()) + " -- " + point(range) + "  " +
                       num(uniform(0.1, 1)) + " " + num(uniform(0.1, 1)) + " " + num(uniform(0.1, 1)) + "\n";
            case 3: {
                const double cx = uniform(-range, range), cy = uniform(-range, range), cz = uniform(-range, range);
                auto corner = [&] {
                    return num(cx + uniform(-0.8, 0.8)) + " " + num(cy + uniform(-0.8, 0.8)) + " " +
                           num(cz + uniform(-0.8, 0.8));
                };
                if (pick(2))
                    return "#triangle -m checker -t -- " + corner() + " 0 0  " + corner() + " 1 0  " + corner() + " 0 1\n";
                return std::string("#triangle -m ") + plain() + " -- " + corner() + "  " + corner() + "  " + corner() + "\n";
            }
            case 4:
                return std::string("#cylinder -m ") + plain() + (pick(2) ? " -c" : "") + " -- " + point(range) + " " +
                       num(uniform(0.1, 0.5)) + " " + num(uniform(0.2, 1.2)) + "\n";
            case 5:
                return std::string("#cone -m ") + (pick(2) ? "checker -t" : plain()) + (pick(2) ? " -c" : "") + " -- " +
                       point(range) + " " + num(uniform(0.1, 0.5)) + " " + num(uniform(0.2, 1.2)) + "\n";
            default:
                return std::string("#torus -m ") + (pick(3) == 0 ? "tiles -u 0.7" : plain()) + " -- " + point(range) +
                       " " + num(uniform(0.3, 0.6)) + " " + num(uniform(0.05, 0.2)) + "\n";
        }
    }

    std::string transform() {
        return "#translate " + point(3) + " #rotate " + num(uniform(-180, 180)) + " " + point(1) + " #scale " +
               num(uniform(0.5, 1.5)) + " " + num(uniform(0.5, 1.5)) + " " + num(uniform(0.5, 1.5)) + "\n";
    }

    std::string scene(const Generated& g) {
        std::string s = "#version QRBKX417FALL2005\n#background 0.1 0.1 0.2\n#ambient 0.2 0.2 0.2\n";
        s += "#camera 0 0 14  0 0 -1  0 1 0  40\n";
        s += "#light_point -- 1 1 1  4 6 10  1 0 0\n#light_directional -- 0.3 0.3 0.3  -1 -1 -1\n";
        s += "#material -n matte -- 0.2 0.2 0.2  0.6 0.6 0.6  0 0 0  0 0 0  1 0 1\n";
        s += "#material -n red -- 0.2 0 0  0.8 0.1 0.1  0.3 0.3 0.3  0 0 0  0.5 0 1\n";
        s += "#material -n mirror -- 0 0 0  0.1 0.1 0.1  0.8 0.8 0.8  0 0 0  1 0 1\n";
        s += "#material -n glass -- 0 0 0  0.05 0.05 0.05  0.5 0.5 0.5  0 0 0  0.9 0.8 1.5\n";
        s += "#material -n checker -t checker.bmp -- 0.3 0.3 0.3  0.7 0.7 0.7  0.2 0.2 0.2  0 0 0  0.3 0 1\n";
        s += "#material -n tiles -u tiles.bmp -- 0.1 0.1 0.2  0.4 0.4 0.8  0.5 0.5 0.5  0 0 0  0.7 0 1\n";
        // Root spheres, with coincident pairs of different materials.
        for (int i = 0; i < g.spheres; ++i) {
            const std::string body = " -- " + point(5) + " " + num(uniform(0.1, 0.6)) + "\n";
            s += std::string("#sphere -m ") + plain() + body;
            if (i % 7 == 0) s += std::string("#sphere -m ") + plain() + body;
            if (i % 11 == 0) s += "#sphere -m tiles -u 0.5" + body;
        }
        for (int i = 0; i < 25; ++i) s += shape(5);
        const std::string box = " -- " + point(3) + "  1 1 1\n";
        s += "#box -m red" + box + "#box -m mirror" + box;
        if (g.unsafeTexture) s += "#sphere -m checker -- " + point(4) + " 0.8\n";
        // Nested transformed groups, one with an order-unsafe child.
        for (int i = 0; i < 3; ++i) {
            s += "#group_begin -- " + transform();
            for (int k = 0; k < 16; ++k) s += shape(2);
            s += "#group_begin -- " + transform();
            for (int k = 0; k < 16; ++k) s += shape(1.5);
            if (i == 1) s += "#sphere -m checker -- 0 0 0 0.4\n";
            s += "#group_end\n#group_end\n";
        }
        // Macro instances in transformed groups.
        for (int i = 0; i < 4; ++i) s += "#group_begin -- " + transform() + "#macro_instance thing\n#group_end\n";
        s += "#macro_instance thing\n";
        s += "#macro_begin -n thing --\n";
        for (int k = 0; k < 16; ++k) s += shape(1.5);
        s += "#macro_end\n#rayfile_end\n";
        return s;
    }

private:
    std::mt19937 random_;
};

class BvhTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        renderOptions->recursiveDepth = 3;
    }

    // Reads a scene file in the test directory; the textures it names are
    // copied beside it.
    SceneRead readGenerated(const std::string& text) {
        const std::filesystem::path textures = std::filesystem::path(QV_SOURCE_DIR) / "scenes" / "textures";
        for (const char* name : {"checker.bmp", "tiles.bmp"})
            std::filesystem::copy_file(textures / name, dir_.file(name),
                                       std::filesystem::copy_options::overwrite_existing);
        SceneRead read = readSceneText(dir_, text);
        EXPECT_FALSE(read.failed) << read.messages;
        return read;
    }

    // Rays from random points of the scene's box in random directions, and
    // from the same points along the six axis directions.
    void expectSameHits(const RayFile& scene, unsigned seed, int count, double range) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> coordinate(-range, range);
        std::normal_distribution<double> component(0, 1);
        for (int i = 0; i < count; ++i) {
            const Point3 origin(coordinate(random), coordinate(random), coordinate(random));
            expectSameHit(scene, origin, Vector3(component(random), component(random), component(random)));
            for (int axis = 0; axis < 3; ++axis) {
                for (const double sign : {1.0, -1.0}) {
                    Vector3 d(0.0, 0.0, 0.0);
                    d[axis] = sign;
                    // Negative zeros on the other axes as well.
                    if (i % 2 == 1)
                        for (int other = 0; other < 3; ++other)
                            if (other != axis) d[other] = -0.0;
                    expectSameHit(scene, origin, d);
                }
            }
            if (HasFailure()) return;
        }
    }
};

TEST_F(BvhTest, ExampleScenesRenderTheSameWithAndWithoutHierarchies) {
    // Their groups are small: every group of two children or more gets a
    // hierarchy here, so that the comparison covers them all.
    const MinChildrenGuard guard(2);
    const std::filesystem::path scenes = std::filesystem::path(QV_SOURCE_DIR) / "scenes";
    int files = 0;
    int accelerated = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scenes)) {
        if (entry.path().extension() != ".ray") continue;
        ++files;
        const SceneRead read = readSceneFile(entry.path().string());
        ASSERT_FALSE(read.failed) << entry.path() << ": " << read.messages;
        accelerated += acceleratedGroups(*read.scene);
        expectSameRender(*read.scene, 48, entry.path().filename().string());
        expectSameHits(*read.scene, 7, 200, 6);
    }
    EXPECT_GE(files, 10);
    EXPECT_GE(accelerated, files);
}

TEST_F(BvhTest, GeneratedScenesRenderTheSameWithAndWithoutHierarchies) {
    const Generated cases[] = {
        {1, 60, false},
        {2, 200, false},
        {3, 120, true},
        {4, 400, false},
    };
    for (const Generated& g : cases) {
        SCOPED_TRACE("seed " + std::to_string(g.seed));
        SceneWriter writer(g.seed);
        const SceneRead read = readGenerated(writer.scene(g));
        ASSERT_FALSE(read.failed);
        // The root holds an order-unsafe sphere only when asked to; the
        // nested groups, one of them unsafe, and the macro body are many.
        EXPECT_EQ(read.scene->root().accelerated(), !g.unsafeTexture);
        EXPECT_GE(acceleratedGroups(*read.scene), 5);
        expectSameRender(*read.scene, 64, "generated scene " + std::to_string(g.seed));
        expectSameHits(*read.scene, g.seed, 300, 6);
    }
}

// Whether a distance falls in a shadow window as the lights compare it:
// near < t < far, or near < t for an infinite far.
bool inWindow(double t, double near, double far) { return t > near && (std::isinf(far) || t < far); }

TEST_F(BvhTest, ShadowQueriesGiveTheNearestHitAnswer) {
    // Windows around the nearest hit itself, one float step either side,
    // open-ended ones, and rays that start on a surface so that a hit lies
    // within the near limit: each must give the answer of the nearest hit
    // the scan finds.
    const AccelerationGuard guard;
    for (const unsigned seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SceneWriter writer(seed);
        const SceneRead read = readGenerated(writer.scene({seed, 300, false}));
        ASSERT_TRUE(read.scene->root().accelerated());
        const Group& root = read.scene->root();
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> coordinate(-6, 6);
        std::normal_distribution<double> component(0, 1);
        int blocked = 0;
        auto expectSame = [&](const Point3& origin, const Vector3& direction, double near, double far) {
            Intersection slow;
            slow.ray.setOrigin(origin);
            slow.ray.setDirection(direction);
            Intersection fast;
            fast.ray = slow.ray;
            setGroupAcceleration(false);
            const double t = root.intersect(slow);
            setGroupAcceleration(true);
            const double d = root.occluderDistance(fast, near, far);
            EXPECT_EQ(inWindow(d, near, far), inWindow(t, near, far))
                << "nearest " << t << " answer " << d << " window " << near << " " << far;
            blocked += inWindow(t, near, far) ? 1 : 0;
        };
        for (int i = 0; i < 400 && !HasFailure(); ++i) {
            const Point3 origin(coordinate(random), coordinate(random), coordinate(random));
            const Vector3 direction(component(random), component(random), component(random));
            Intersection probe;
            probe.ray.setOrigin(origin);
            probe.ray.setDirection(direction);
            setGroupAcceleration(false);
            const double t = root.intersect(probe);
            setGroupAcceleration(true);
            for (const double far : {HUGE_VAL, 3.0, 40.0}) expectSame(origin, direction, kRayEpsilon, far);
            if (t <= 0) continue;
            const float tf = static_cast<float>(t);
            for (const double far : {t, std::nextafter(t, 0.0), std::nextafter(t, HUGE_VAL),
                                     static_cast<double>(std::nextafter(tf, 0.0f)),
                                     static_cast<double>(std::nextafter(tf, HUGE_VALF))})
                expectSame(origin, direction, kRayEpsilon, far);
            expectSame(origin, direction, t, HUGE_VAL);
            expectSame(origin, direction, std::nextafter(t, 0.0), 2 * t);
            // From the hit point itself, without the offset: the surface is
            // met again at or near 0, inside the near limit.
            for (int k = 0; k < 4; ++k) {
                const Vector3 onward(component(random), component(random), component(random));
                expectSame(probe.hitPoint, onward, kRayEpsilon, 30.0);
                expectSame(probe.hitPoint, onward, kRayEpsilon, HUGE_VAL);
            }
        }
        EXPECT_GT(blocked, 200);
    }
}

TEST_F(BvhTest, GroupsWithAStaleTextureCoordinateKeepTheScan) {
    // The untextured sphere with a textured material shades with whatever
    // texture coordinate an earlier child left, so its group keeps the
    // file order; a textured sphere or a triangle writes its own.
    std::string unsafe = "#material -n tex -t checker.bmp -- 0.2 0.2 0.2  0.8 0.8 0.8  0 0 0  0 0 0  1 0 1\n";
    std::string safe = unsafe;
    for (int i = 0; i < 16; ++i) {
        const std::string x = std::to_string(i - 8);
        safe += "#sphere -m tex -t -- " + x + " 0 0 0.4\n#triangle -m tex -- " + x + " 1 0  " + x + ".5 1 0  " + x +
                " 1.5 0\n";
        unsafe += "#sphere -m tex" + std::string(i == 4 ? "" : " -t") + " -- " + x + " 0 0 0.4\n";
    }
    const std::string head = "#version QRBKX417FALL2002\n#camera 0 0 10  0 0 -1  0 1 0  40\n";
    const SceneRead safeRead = readGenerated(head + safe + "#rayfile_end\n");
    const SceneRead unsafeRead = readGenerated(head + unsafe + "#rayfile_end\n");
    EXPECT_TRUE(safeRead.scene->root().accelerated());
    EXPECT_FALSE(unsafeRead.scene->root().accelerated());
    expectSameRender(*unsafeRead.scene, 32, "unsafe");
    expectSameRender(*safeRead.scene, 32, "safe");
}

TEST_F(BvhTest, EqualDistancesGoToTheEarliestChild) {
    // Each case is a list of children and rays towards -z; every ray must
    // get the material the file-order scan gives it.
    struct Case {
        const char* label;
        std::string children;
        std::vector<std::pair<Point3, const char*>> rays;
    };
    std::string coincident;
    for (int i = 0; i < 8; ++i) coincident += "#sphere -m m0 -- " + std::to_string(3 * i + 10) + " 0 0 0.5\n";
    for (int i = 19; i >= 0; --i) coincident += "#box -m m" + std::to_string(i) + " -- 0 0 0  1 1 1\n";
    for (int i = 0; i < 20; ++i) coincident += "#sphere -m m" + std::to_string(i) + " -- 0 3 0 0.5\n";
    // Small boxes first in the file, then long boxes sharing their front
    // face: the long boxes' leaf is entered first (its margin is wider), so
    // the hierarchy meets the later children's hit before the earlier ones'.
    std::string shared;
    for (int i = 0; i < 8; ++i) shared += "#box -m m" + std::to_string(i) + " -- 0 0 0  1 1 1\n";
    for (int i = 8; i < 16; ++i) shared += "#box -m m" + std::to_string(i) + " -- 5 0 0  11 1 1\n";
    const Case cases[] = {
        {"coincident", coincident, {{Point3(0, 0, 5), "m19"}, {Point3(0, 3, 5), "m0"}, {Point3(0.2, -0.1, 5), "m19"}}},
        {"shared face", shared, {{Point3(0, 0, 5), "m0"}, {Point3(0.3, 0.2, 5), "m0"}, {Point3(3, 0, 5), "m8"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text;
        for (int i = 0; i < 20; ++i) text += redMaterial("m" + std::to_string(i));
        const SceneRead read = scene(text + c.children);
        ASSERT_TRUE(read.scene->root().accelerated());
        for (const auto& [origin, material] : c.rays) {
            Intersection rec;
            rec.ray.setOrigin(origin);
            rec.ray.setDirection(Vector3(0, 0, -1));
            ASSERT_GE(read.scene->root().intersect(rec), 0);
            EXPECT_EQ(rec.material, read.scene->findMaterial(material)) << "expected " << material;
            expectSameHit(*read.scene, origin, rec.ray.direction);
        }
    }
}

TEST_F(BvhTest, RaysStartingInsideBoundsAndAlongTheAxes) {
    // A ring of spheres around the origin inside one large hollow sphere:
    // rays from the centre start inside every box up to the root's.
    std::string text = redMaterial();
    text += "#sphere -m red -- 0 0 0 20\n";
    for (int i = 0; i < 40; ++i) {
        const double a = 0.157 * i;
        text += "#sphere -m red -- " + std::to_string(5 * std::cos(a)) + " " + std::to_string(5 * std::sin(a)) +
                " " + std::to_string(i % 3 - 1) + " 0.6\n";
    }
    text += "#box -m red -- 0 0 0  2 2 2\n";
    const SceneRead read = scene(text);
    ASSERT_TRUE(read.scene->root().accelerated());
    const Point3 origins[] = {Point3(0, 0, 0), Point3(5, 0, -1), Point3(1, 1, 1), Point3(-1, 0.3, 0)};
    for (const Point3& o : origins) {
        for (int axis = 0; axis < 3; ++axis)
            for (const double sign : {1.0, -1.0}) {
                Vector3 d(0.0, 0.0, 0.0);
                d[axis] = sign;
                expectSameHit(*read.scene, o, d);
            }
        for (int i = 0; i < 64; ++i)
            expectSameHit(*read.scene, o, Vector3(std::cos(0.1 * i), std::sin(0.1 * i), 0.3 * std::sin(0.7 * i)));
    }
    // From the centre every ray meets something: the inner box at distance 1.
    Intersection rec;
    rec.ray.setOrigin(Point3(0, 0, 0));
    rec.ray.setDirection(Vector3(1, 0, 0));
    EXPECT_DOUBLE_EQ(read.scene->root().intersect(rec), 1.0);
}

TEST_F(BvhTest, HitsJustOutsideTheExactShapeAreNotPruned) {
    // The cylinder wall takes hits whose height rounds into range in single
    // precision, a little above the top; the cylinder's box must still let
    // such a ray through.
    std::string text = redMaterial();
    text += "#cylinder -m red -- 0 0 0 1 1\n";
    for (int i = 0; i < 16; ++i) text += "#sphere -m red -- " + std::to_string(10 + 2 * i) + " 10 0 0.5\n";
    const SceneRead read = scene(text);
    ASSERT_TRUE(read.scene->root().accelerated());
    const AccelerationGuard guard;
    for (const double z : {1 + 3e-8, -1e-50}) {
        for (const bool on : {false, true}) {
            setGroupAcceleration(on);
            Intersection rec;
            rec.ray.setOrigin(Point3(-5, 0, z));
            rec.ray.setDirection(Vector3(1, 0, 0));
            EXPECT_DOUBLE_EQ(read.scene->root().intersect(rec), 4.0) << "z " << z << (on ? " with" : " without");
        }
    }
}

TEST_F(BvhTest, RaysThatAreNotNumbersFallBackToTheScan) {
    std::string text = redMaterial();
    for (int i = 0; i < 16; ++i) text += "#sphere -m red -- " + std::to_string(i) + " 0 0 0.4\n";
    const SceneRead read = scene(text);
    ASSERT_TRUE(read.scene->root().accelerated());
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    expectSameHit(*read.scene, Point3(nan, 0, 5), Vector3(0, 0, -1));
    expectSameHit(*read.scene, Point3(0, 0, 5), Vector3(nan, 0, -1));
    expectSameHit(*read.scene, Point3(inf, 0, 5), Vector3(0, 0, -1));
    // A zero direction cannot be normalised; the ray says so and meets nothing.
    const CaptureStderr capture;
    expectSameHit(*read.scene, Point3(0, 0, 5), Vector3(0, 0, 0));
}

TEST(BoundsTest, ShapesGroupsAndInstances) {
    initRenderOptions();
    TempDir dir;
    const SceneRead read = readSceneText(dir, "#version QRBKX417FALL2005\n" + redMaterial() +
                                                  "#sphere -m red -- 1 2 3 0.5\n"
                                                  "#box -m red -- 0 0 0  2 4 6\n"
                                                  "#cylinder -m red -- 0 0 1 1 2\n"
                                                  "#cone -m red -- 0 0 -1 2 -3\n"
                                                  "#torus -m red -- 0 0 0 2 0.5\n"
                                                  "#group_begin -- #translate 10 0 0 #scale 2 2 2\n"
                                                  "  #sphere -m red -- 0 0 0 1\n#group_end\n"
                                                  "#group_begin -- #scale 1 0 1\n  #sphere -m red -- 0 0 0 1\n#group_end\n"
                                                  "#rayfile_end\n");
    const auto& children = read.scene->root().children();
    ASSERT_EQ(children.size(), 7u);
    struct Expected {
        Bounds::Kind kind;
        std::array<double, 3> lo, hi;
    };
    const Expected expected[] = {
        {Bounds::Kind::Finite, {0.5, 1.5, 2.5}, {1.5, 2.5, 3.5}},
        {Bounds::Kind::Finite, {-1, -2, -3}, {1, 2, 3}},
        {Bounds::Kind::Finite, {-1, -1, 1}, {1, 1, 3}},
        {Bounds::Kind::Finite, {-2, -2, -4}, {2, 2, -1}},
        {Bounds::Kind::Unbounded, {}, {}},
        {Bounds::Kind::Finite, {8, -2, -2}, {12, 2, 2}},
        // A flattening scale has no inverse: the group is always tested.
        {Bounds::Kind::Unbounded, {}, {}},
    };
    for (int i = 0; i < 7; ++i) {
        const Bounds b = nodeBounds(*children[i]);
        EXPECT_EQ(b.kind, expected[i].kind) << "child " << i;
        if (b.isFinite() && expected[i].kind == Bounds::Kind::Finite) {
            EXPECT_EQ(b.lo, expected[i].lo) << "child " << i;
            EXPECT_EQ(b.hi, expected[i].hi) << "child " << i;
        }
    }
    // The margin grows with the size and the position of a box; where it
    // would overflow the box becomes unbounded.
    const Bounds small = Bounds::box({1000, 0, 0}, {1001, 1, 1}).padded();
    EXPECT_LT(small.lo[0], 1000 - 1e-6);
    EXPECT_GT(small.hi[1], 1 + 1e-6);
    EXPECT_TRUE(Bounds::box({-1e308, 0, 0}, {1e308, 1, 1}).padded().isUnbounded());
    EXPECT_TRUE(Bounds::box({0, 0, 0}, {HUGE_VAL, 1, 1}).isUnbounded());
    // A shape whose material never resolved is never hit.
    EXPECT_TRUE(nodeBounds(Sphere()).isEmpty());
    EXPECT_TRUE(nodeBounds(MacroInstance()).isEmpty());
}

}  // namespace
