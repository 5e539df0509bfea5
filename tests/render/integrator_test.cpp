// The recursive integrator over a tiny scene whose root counts the queries
// put to it: one nearest hit per ray of the recursion tree, and per shaded
// hit exactly the shadow rays the sampler asks of each light (none for a
// light behind the surface or from nowhere), all through the root's any-hit
// query; the colour of a sample is a function of the sampler's address.
#include "render/integrator.h"

#include <gtest/gtest.h>

#include <string>

#include "model/ray.h"
#include "render/counted_root.h"
#include "render/render_testing.h"
#include "render/sampler.h"
#include "scene/group.h"
#include "scene/ray_file.h"

namespace {

// A view down the -z axis onto a sphere at the origin, lit from the front by
// a point light and a round lamp (radius 1), and from behind by a sun with a
// size.
const std::string kPointAndSun =
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#ambient 0.1 0.1 0.1\n"
    "#light_point -- 0.4 0.4 0.4  3 3 6  1 0 0\n"
    "#light_dir -a 10 -- 1 1 1  0 0 1\n";
const std::string kLamp = "#light_point -r 1 -- 0.6 0.6 0.6  0 0 6  1 0 0\n";
const std::string kLights = kPointAndSun + kLamp;

struct Counted {
    int nearestHits;
    int anyHits;
};

Counted countsOf(const RayFile& scene, int depth, const Sampler& sampler) {
    const CountedRoot root(scene.root());
    const RecursiveIntegrator integrator(root, scene.lights(), scene.background(), scene.ambient(), depth, 0.0f);
    integrator.cameraRayColor(Ray(Point3(0, 0, 5), Vector3(0, 0, -1)), sampler);
    return {root.nearestHits, root.anyHits};
}

Sampler samplerWith(int shadowRays, double threshold = 0.0) {
    Sampler sampler(1, 0, shadowRays, threshold);
    sampler.startPixel(2, 3);
    return sampler;
}

}  // namespace

using IntegratorQueries = RenderTest;

TEST_F(IntegratorQueries, EachLightCastsTheShadowRaysTheSamplerAsks) {
    SceneRead read = scene(kLights +
                           "#material -n m -- 0.2 0.2 0.2  0.8 0.8 0.8  0 0 0  0 0 0  0 0 1\n"
                           "#sphere -m m -- 0 0 0 1\n");
    const RayFile& scene = *read.scene;
    struct Case {
        int shadowRays;
        int anyHits;  // the point light's one ray, then the lamp's
    };
    const Case cases[] = {{0, 2}, {1, 2}, {2, 3}, {9, 10}, {64, 65}};
    for (const Case& c : cases) {
        const Counted counted = countsOf(scene, 0, samplerWith(c.shadowRays));
        EXPECT_EQ(counted.nearestHits, 1) << c.shadowRays;
        EXPECT_EQ(counted.anyHits, c.anyHits) << c.shadowRays;
    }
    // With -a the lamp, wholly in view, stops after its first rays agree.
    for (int rays : {16, 64}) {
        const Counted counted = countsOf(scene, 0, samplerWith(rays, 0.5));
        EXPECT_EQ(counted.nearestHits, 1) << rays;
        EXPECT_GT(counted.anyHits, 2) << rays;
        EXPECT_LT(counted.anyHits, 1 + rays) << rays;
    }
}

TEST_F(IntegratorQueries, SecondaryRaysAreNearestHitsAndAMissCastsNoShadowRay) {
    // A mirror: the reflected ray goes back up the view and meets nothing.
    SceneRead read = scene(kLights +
                           "#material -n m -- 0.2 0.2 0.2  0.4 0.4 0.4  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
                           "#sphere -m m -- 0 0 0 1\n");
    for (int depth : {0, 1, 5}) {
        const Counted counted = countsOf(*read.scene, depth, samplerWith(9));
        EXPECT_EQ(counted.nearestHits, depth == 0 ? 1 : 2) << depth;
        EXPECT_EQ(counted.anyHits, 10) << depth;
    }
}

TEST_F(IntegratorQueries, ASamplesColourIsAFunctionOfTheSamplersAddress) {
    const std::string sphere = kLights +
                               "#material -n m -- 0.2 0.2 0.2  0.8 0.8 0.8  0 0 0  0 0 0  0 0 1\n"
                               "#sphere -m m -- 0 0 0 1\n";
    // A slab halfway up to the lamp whose edge passes just beside the view's
    // centre puts the hit into the lamp's penumbra; the point light's ray
    // passes beside it.
    const std::string slab = "#box -m m -- -5.05 0 2.5  10 10 0.1\n";
    SceneRead half = scene(sphere + slab);
    SceneRead open = scene(sphere);
    SceneRead hidden = scene(kPointAndSun + sphere.substr(kLights.size()) + slab);
    const Ray ray(Point3(0, 0, 5), Vector3(0, 0, -1));
    const auto colourOf = [&](const SceneRead& read, const Sampler& sampler) {
        return RecursiveIntegrator(*read.scene, 0, 0.0f).cameraRayColor(ray, sampler);
    };
    const Color3 lit = colourOf(open, samplerWith(7));
    const Color3 dark = colourOf(hidden, samplerWith(7));
    ASSERT_GT(lit[0], dark[0]);

    const Color3 first = colourOf(half, samplerWith(7));
    EXPECT_EQ(colourOf(half, samplerWith(7)), first);
    bool differs = false;
    for (int column = 0; column < 8; ++column) {
        Sampler other(1, 0, 7, 0.0);
        other.startPixel(column, 3);
        const Color3 colour = colourOf(half, other);
        if (!(colour == first)) differs = true;
        // The lamp's terms are scaled by the share of its rays that arrive.
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(colour[c], dark[c]) << column;
            EXPECT_LT(colour[c], lit[c]) << column;
        }
    }
    EXPECT_TRUE(differs);
}
