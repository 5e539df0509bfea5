// The visibility test: the share of each light that reaches a hit, through
// the hard shadow of its centre or the soft-shadow rays of a sized light
// aimed with the sampler's numbers, and the subset an adaptive light casts
// first.
#include "render/visibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

#include "model/directional_light.h"
#include "model/light_testing.h"
#include "model/point_light.h"
#include "model/spot_light.h"
#include "render/counted_root.h"
#include "render/sampler.h"
#include "scene/group.h"
#include "scene/scene_reading.h"
#include "support/temp_dir.h"

namespace {

const char* kSurface = "-n s -- 0 0 0  1 1 1  0 0 0  0 0 0  0.5 0 1";

const Vector3 kUp(0, 0, 1);
const Vector3 kDown(0, 0, -1);

}  // namespace

TEST(Visibility, WithoutASizeOrWithOneRayItIsTheHardShadow) {
    TempDir dir;
    auto material = readMaterial(kSurface);
    const Intersection rec = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    // A small sphere straight between the hit and the lights' centres.
    SceneRead blocked = readSceneText(dir, occluderScene("#sphere -m m -- 0 0 2.5 0.2\n"));
    ASSERT_FALSE(blocked.failed) << blocked.messages;
    RayFile empty;

    auto point = readLight<PointLight>("-- 1 1 1  0 0 5  1 0 0");
    auto pointZero = readLight<PointLight>("-r 0 -- 1 1 1  0 0 5  1 0 0");
    auto pointSized = readLight<PointLight>("-r 2 -- 1 1 1  0 0 5  1 0 0");
    auto sun = readLight<DirectionalLight>("-- 1 1 1  0 0 -1");
    auto sunSized = readLight<DirectionalLight>("-a 30 -- 1 1 1  0 0 -1");
    const Light* hard[] = {point.get(), pointZero.get(), sun.get()};
    const Light* sized[] = {pointSized.get(), sunSized.get()};
    for (const RayFile* scene : {blocked.scene.get(), &empty}) {
        const double expected = scene == &empty ? 1.0 : 0.0;
        for (const Light* light : hard)
            for (int rays : {-3, 0, 1, 2, 16})
                EXPECT_EQ(reachOf(*light, rec, scene->root(), withRays(rays), 0), expected) << rays;
        for (const Light* light : sized)
            for (int rays : {-3, 0, 1})
                EXPECT_EQ(reachOf(*light, rec, scene->root(), withRays(rays), 0), expected) << rays;
    }
    // With rays the small occluder hides only part of the sized lights.
    for (const Light* light : sized) {
        const double share = reachOf(*light, rec, blocked.scene->root(), withRays(64), 0);
        EXPECT_GT(share, 0.5);
        EXPECT_LT(share, 1.0);
        EXPECT_EQ(reachOf(*light, rec, empty.root(), withRays(64), 0), 1.0);
    }
}

TEST(Visibility, ACentreBehindTheSurfaceSendsNoLight) {
    RayFile empty;
    auto material = readMaterial(kSurface);
    const Intersection rec = hitAt(Point3(0, 0, 0), kUp, kDown, *material);
    // The centres lie just below the tangent plane; parts of the lights rise above it.
    auto point = readLight<PointLight>("-r 5 -- 1 1 1  10 0 -0.1  1 0 0");
    auto spot = readLight<SpotLight>("-r 5 -- 1 1 1  10 0 -0.1  -1 0 0  1 0 0  80 0");
    auto sun = readLight<DirectionalLight>("-a 45 -- 1 1 1  -1 0 0.01");
    for (const Light* light : {static_cast<const Light*>(point.get()), static_cast<const Light*>(spot.get()),
                               static_cast<const Light*>(sun.get())})
        EXPECT_EQ(reachOf(*light, rec, empty.root(), withRays(32), 0), 0.0);
    // A sun without a direction sends no light, sized or not.
    auto nowhere = readLight<DirectionalLight>("-a 10 -- 1 1 1  0 0 0");
    EXPECT_EQ(reachOf(*nowhere, rec, empty.root(), withRays(32), 0), 0.0);
    EXPECT_EQ(reachOf(*nowhere, rec, empty.root(), withRays(0), 0), 0.0);
}

TEST(Visibility, PenumbraBrightensSteadilyFromTheUmbraOutwards) {
    TempDir dir;
    auto material = readMaterial(kSurface);
    // A wide slab at height 2 covers x < 0; the lights sit above x = 0.
    SceneRead slab = readSceneText(dir, occluderScene("#box -m m -- -50 0 2  100 200 0.2\n"));
    ASSERT_FALSE(slab.failed) << slab.messages;
    // Point: radius 1 at height 5, so the penumbra on the floor spans about
    // |x| < 0.6. Spot: the same as a spot light. Sun: half-angle 20 degrees
    // straight down, penumbra |x| < 0.7.
    auto point = readLight<PointLight>("-r 1 -- 1 1 1  0 0 5  1 0 0");
    auto spot = readLight<SpotLight>("-r 1 -- 1 1 1  0 0 5  0 0 -1  1 0 0  80 0");
    auto sun = readLight<DirectionalLight>("-a 20 -- 1 1 1  0 0 -1");
    const RayFile& scene = *slab.scene;
    for (const Light* light : {static_cast<const Light*>(point.get()), static_cast<const Light*>(spot.get()),
                               static_cast<const Light*>(sun.get())}) {
        const auto shareAt = [&](double x) {
            const Intersection rec = hitAt(Point3(x, 0.3, 0), kUp, kDown, *material);
            return reachOf(*light, rec, scene.root(), withRays(256, 7, 9), 3);
        };
        EXPECT_EQ(shareAt(-0.96), 0.0);  // umbra
        EXPECT_EQ(shareAt(0.96), 1.0);   // fully lit
        EXPECT_NEAR(shareAt(0.0), 0.5, 0.05);
        double previous = 0.0;
        for (int step = -4; step <= 4; ++step) {
            const double share = shareAt(step * 0.12);
            EXPECT_GT(share, previous) << "x " << step * 0.12;
            EXPECT_LT(share, 1.0) << "x " << step * 0.12;
            previous = share;
        }
    }
}

TEST(Visibility, IsAFunctionOfTheSampleAndTheLight) {
    TempDir dir;
    auto material = readMaterial(kSurface);
    SceneRead slab = readSceneText(dir, occluderScene("#box -m m -- -50 0 2  100 200 0.2\n"));
    ASSERT_FALSE(slab.failed) << slab.messages;
    auto light = readLight<PointLight>("-r 1 -- 1 1 1  0 0 5  1 0 0");
    const Intersection rec = hitAt(Point3(0.2, 0, 0), kUp, kDown, *material);
    const double first = reachOf(*light, rec, slab.scene->root(), withRays(7, 4, 5), 1);
    EXPECT_EQ(reachOf(*light, rec, slab.scene->root(), withRays(7, 4, 5), 1), first);
    // Seven rays give sevenths; other pixels or light indices draw other points.
    EXPECT_EQ(first * 7, std::round(first * 7));
    bool differs = false;
    for (std::uint32_t column = 0; column < 20; ++column)
        for (std::size_t index : {std::size_t(0), std::size_t(1), std::size_t(2)})
            if (reachOf(*light, rec, slab.scene->root(), withRays(7, column, 5), index) != first) differs = true;
    EXPECT_TRUE(differs);
}

TEST(Visibility, AdaptiveRaysStopAtTheFirstRaysOutsideAPenumbraAndRefineInside) {
    TempDir dir;
    auto material = readMaterial(kSurface);
    SceneRead slab = readSceneText(dir, occluderScene("#box -m m -- -50 0 2  100 200 0.2\n"));
    ASSERT_FALSE(slab.failed) << slab.messages;
    // The slab's penumbra on the floor spans about |x| < 0.6 for the point
    // and spot lights, |x| < 0.7 for the sun (see above).
    auto point = readLight<PointLight>("-r 1 -- 1 1 1  0 0 5  1 0 0");
    auto spot = readLight<SpotLight>("-r 1 -- 1 1 1  0 0 5  0 0 -1  1 0 0  80 0");
    auto sun = readLight<DirectionalLight>("-a 20 -- 1 1 1  0 0 -1");
    struct Case {
        int rays;
        double threshold;
        int subset;   // the spread subset cast first when the rays make no square: all when there is no early stop
        int corners;  // the corner cells a disc casts first when they do
        int halves;   // the corner cells of the two halves a sun casts first
    };
    // The subset: about the square root of the rays, at least 4 and at
    // least 0.37 / T; never half of the rays or more. The corners: those of
    // the whole grid (a sun's: of its two halves), cut into quarters without
    // looking while their corners number fewer than min(side, 0.37 / T).
    const Case cases[] = {{5, 0.5, 5, 0, 0},       {8, 0.5, 8, 0, 0},       {9, 0.5, 4, 4, 6},
                          {16, 0.5, 4, 4, 8},      {30, 0.5, 5, 0, 0},      {64, 0.5, 8, 4, 8},
                          {256, 0.5, 16, 4, 8},    {4096, 0.5, 64, 4, 8},   {64, 0.05, 8, 16, 8},
                          {16, 0.05, 16, 4, 8},    {256, 0.02, 19, 16, 32}, {64, 0.01, 64, 16, 8},
                          {1024, 0.01, 37, 64, 32}, {4096, 0.01, 64, 64, 128}, {4096, 1e-300, 4096, 64, 128}};
    for (const Light* light : {static_cast<const Light*>(point.get()), static_cast<const Light*>(spot.get()),
                               static_cast<const Light*>(sun.get())})
        for (const Case& c : cases) {
            const bool corners = c.corners > 0;
            const int first = light == sun.get() ? c.halves : c.corners;
            SCOPED_TRACE(testing::Message() << (light == sun.get() ? "sun " : "disc ") << c.rays << " rays, -a "
                                            << c.threshold);
            const Sampler uniform = withRays(c.rays, 7, 9);
            const Sampler adaptive = withRays(c.rays, 7, 9, c.threshold);
            for (const double x : {-0.96, 0.0, 0.25, 0.96}) {
                const Intersection rec = hitAt(Point3(x, 0.3, 0), kUp, kDown, *material);
                CountedRoot root(slab.scene->root());
                const double share = reachOf(*light, rec, root, adaptive, 3);
                const double expected = reachOf(*light, rec, slab.scene->root(), uniform, 3);
                const bool inside = expected > 0.0 && expected < 1.0;
                if (x == 0.0) {
                    EXPECT_TRUE(inside);
                }
                if (!inside) {
                    EXPECT_EQ(share, expected) << x;
                    EXPECT_EQ(root.anyHits, corners ? first : c.subset) << x;
                } else if (corners) {
                    // The slab's straight edge: the quarters it crosses are cut
                    // down to their cells, the others are settled by their
                    // corners: the uniform share within about a cell of 9. (At x = 0 the edge
                    // runs between the quarters.)
                    if (x != 0.0) {
                        EXPECT_GT(root.anyHits, first) << x;
                    }
                    EXPECT_GE(root.anyHits, first) << x;
                    EXPECT_NEAR(share, expected, 0.12) << x;
                } else {
                    EXPECT_EQ(share, expected) << x;
                    EXPECT_EQ(root.anyHits, c.rays) << x;
                }
            }
        }
}
