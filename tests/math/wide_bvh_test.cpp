// The box tree against testing every primitive: the same nearest primitive
// and distance, ties to the smaller number, for random boxes and for rays
// that graze corners, run along faces, start on planes or have zero
// components; and boxes beyond the float range.
#include "math/wide_bvh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using Triple = WideBvh::Triple;

struct Box {
    Triple lo, hi;
};

// The exact entry distance of a ray into a box (0 when it starts inside),
// or -1: the primitive test the tree must never cull wrongly.
double enter(const Box& b, const Triple& o, const Triple& d) {
    double tNear = 0;
    double tFar = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        if (d[a] == 0) {
            if (o[a] < b.lo[a] || o[a] > b.hi[a]) return -1;
            continue;
        }
        double t0 = (b.lo[a] - o[a]) / d[a];
        double t1 = (b.hi[a] - o[a]) / d[a];
        if (t0 > t1) std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
    }
    return tNear <= tFar ? tNear : -1;
}

WideBvh build(const std::vector<Box>& boxes) {
    WideBvh tree;
    tree.reserve(boxes.size());
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) tree.add(boxes[i].lo, boxes[i].hi, i);
    tree.build();
    return tree;
}

// The tree's nearest hit and its any-query against the scan, for one ray.
void expectSameAsScan(const WideBvh& tree, const std::vector<Box>& boxes, const Triple& o, const Triple& d) {
    WideBvh::Hit scan;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        const double t = enter(boxes[i], o, d);
        if (t >= 0 && (scan.id < 0 || t < scan.t)) {
            scan.id = i;
            scan.t = t;
        }
    }
    WideBvh::RayData ray;
    ASSERT_TRUE(WideBvh::prepare(o, d, ray));
    int improvements = 0;
    const WideBvh::Hit hit = tree.nearest(
        ray, [&](int id, int slot) {
            EXPECT_EQ(tree.idAt(slot), id);
            return enter(boxes[id], o, d);
        },
        [&](int, double) { ++improvements; });
    ASSERT_EQ(hit.id, scan.id) << "ray " << o[0] << " " << o[1] << " " << o[2] << " towards " << d[0] << " " << d[1]
                               << " " << d[2];
    EXPECT_EQ(hit.t, scan.t);
    EXPECT_EQ(improvements > 0, scan.id >= 0);
    if (scan.id < 0) return;
    // Every hit up to the nearest one is found by the any-query.
    int seen = -1;
    const bool found = tree.any(ray, scan.t, [&](int id, int) {
        if (enter(boxes[id], o, d) == scan.t) seen = id;
        return seen >= 0;
    });
    EXPECT_TRUE(found);
    EXPECT_GE(seen, 0);
}

}  // namespace

TEST(WideBvhTest, RandomBoxesGiveTheScansNearestHit) {
    std::mt19937 random(5u);
    std::uniform_real_distribution<double> place(-10, 10);
    std::uniform_real_distribution<double> size(0.01, 1.5);
    std::normal_distribution<double> component(0, 1);
    for (const int count : {1, 2, 5, 40, 700, 5000}) {
        SCOPED_TRACE(count);
        std::vector<Box> boxes;
        for (int i = 0; i < count; ++i) {
            const Triple c{place(random), place(random), place(random)};
            const double s = size(random);
            boxes.push_back({{c[0] - s, c[1] - s, c[2] - s}, {c[0] + s, c[1] + 0.5 * s, c[2] + 2 * s}});
        }
        // Copies: equal distances, the smaller number wins.
        for (int i = 0; i < count / 10; ++i) boxes.push_back(boxes[i * 7 % count]);
        const WideBvh tree = build(boxes);
        for (int r = 0; r < 400; ++r) {
            const Triple o{place(random) * 1.3, place(random) * 1.3, place(random) * 1.3};
            expectSameAsScan(tree, boxes, o, {component(random), component(random), component(random)});
            // Aimed exactly at a corner of a box.
            const Box& b = boxes[r % boxes.size()];
            const Triple corner{(r & 1) ? b.lo[0] : b.hi[0], (r & 2) ? b.lo[1] : b.hi[1], (r & 4) ? b.lo[2] : b.hi[2]};
            expectSameAsScan(tree, boxes, o, {corner[0] - o[0], corner[1] - o[1], corner[2] - o[2]});
            if (HasFailure()) return;
        }
    }
}

TEST(WideBvhTest, AxisRaysFacesAndPlanes) {
    // A grid of touching unit boxes: rays along the axes through their
    // shared faces and edges, from points on their planes, with zero and
    // negative-zero components.
    std::vector<Box> boxes;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y)
            for (int z = 0; z < 3; ++z)
                boxes.push_back({{double(x), double(y), double(z)}, {x + 1.0, y + 1.0, z + 1.0}});
    const WideBvh tree = build(boxes);
    const double starts[] = {-2.0, 0.0, 1.0, 2.5, 3.0, 0.1};
    for (const double u : starts)
        for (const double v : starts)
            for (int axis = 0; axis < 3; ++axis)
                for (const double sign : {1.0, -1.0})
                    for (const double zero : {0.0, -0.0}) {
                        Triple d{zero, zero, zero};
                        d[axis] = sign;
                        Triple o{u, v, 1.0};
                        o[axis] = sign > 0 ? -3.0 : 9.0;
                        expectSameAsScan(tree, boxes, o, d);
                        o[axis] = 3.0;  // on a plane between boxes
                        expectSameAsScan(tree, boxes, o, d);
                    }
}

TEST(WideBvhTest, BoxesBeyondTheFloatRangeAndRaysItCannotTake) {
    std::vector<Box> boxes;
    for (int i = 0; i < 20; ++i) boxes.push_back({{double(i), 0, 0}, {i + 0.5, 1, 1}});
    boxes.push_back({{-1e300, -1e300, 5}, {1e300, 1e300, 6}});  // a slab past the float range
    boxes.push_back({{1e39, 0, 0}, {2e39, 1, 1}});              // far beyond it
    boxes.push_back({{3, 3, 3}, {3, 3, 3}});                    // a point
    const WideBvh tree = build(boxes);
    expectSameAsScan(tree, boxes, {0.25, 0.5, 10}, {0, 0, -1});
    expectSameAsScan(tree, boxes, {-5, 0.5, 0.5}, {1, 0, 0});
    expectSameAsScan(tree, boxes, {-5, 0.5, 0.5}, {1, 1e-45, 0});
    expectSameAsScan(tree, boxes, {0, 0, 0}, {1, 1, 1});
    expectSameAsScan(tree, boxes, {1e30, 0.5, 0.5}, {-1, 0, 0});

    WideBvh::RayData ray;
    const double nan = std::nan("");
    EXPECT_FALSE(WideBvh::prepare({0, 0, 0}, {0, 0, 0}, ray));
    EXPECT_FALSE(WideBvh::prepare({nan, 0, 0}, {1, 0, 0}, ray));
    EXPECT_FALSE(WideBvh::prepare({0, 0, 0}, {HUGE_VAL, 0, 0}, ray));
    EXPECT_FALSE(WideBvh::prepare({2e30, 0, 0}, {1, 0, 0}, ray));
}

TEST(WideBvhTest, RoundingIsOutward) {
    const double values[] = {0.1, -0.1, 1.0 / 3, -1e-40, 1e-300, 3.4e38, 3.5e38, -3.5e38, 0.0, -0.0, 16777217.0};
    for (const double v : values) {
        const float up = WideBvh::roundUp(v);
        const float down = WideBvh::roundDown(v);
        EXPECT_GE(static_cast<double>(up), v) << v;
        EXPECT_LE(static_cast<double>(down), v) << v;
        EXPECT_LE(std::nextafter(up, -HUGE_VALF), v) << v;
    }
}

TEST(WideBvhTest, TheTreeIsTheSameOnAnyThreadCount) {
    // Enough boxes for the build to split them on several threads, with
    // clusters of one centre (median splits) among them.
    std::mt19937 random(11u);
    std::uniform_real_distribution<double> place(-50, 50);
    std::uniform_real_distribution<double> size(0.01, 0.5);
    std::vector<Box> boxes;
    for (int i = 0; i < 70000; ++i) {
        const Triple c = i % 9 == 0 ? Triple{1, 2, 3} : Triple{place(random), place(random), place(random)};
        const double s = size(random);
        boxes.push_back({{c[0] - s, c[1] - s, c[2] - s}, {c[0] + s, c[1] + s, c[2] + s}});
    }
    auto builtOn = [&](int threads) {
        WideBvh tree;
        tree.resize(boxes.size());
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) tree.set(i, boxes[i].lo, boxes[i].hi, i);
        tree.build(threads);
        return tree;
    };
    const WideBvh one = builtOn(1);
    for (const int threads : {2, 5, 0}) {
        SCOPED_TRACE(threads);
        const WideBvh many = builtOn(threads);
        ASSERT_EQ(many.nodeCount(), one.nodeCount());
        ASSERT_EQ(many.primitiveCount(), one.primitiveCount());
        for (int slot = 0; slot < static_cast<int>(one.primitiveCount()); ++slot)
            ASSERT_EQ(many.idAt(slot), one.idAt(slot)) << "slot " << slot;
    }
    // And it still finds what the scan finds.
    std::normal_distribution<double> component(0, 1);
    for (int r = 0; r < 20; ++r)
        expectSameAsScan(one, boxes, {place(random), place(random), place(random)},
                         {component(random), component(random), component(random)});
}
