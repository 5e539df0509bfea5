// Adaptive anti-aliasing (-a) through the renderer: a pixel on a flat area
// stops at its first samples, a pixel an edge crosses takes its whole grid,
// and the samples it takes are those of the uniform grid.
#include <gtest/gtest.h>

#include <string>

#include "render/render_testing.h"
#include "render/renderer.h"
#include "scene/ray_file.h"

namespace {

// A black half-plane (x < 0) on a white background, no light: every ray sees
// pure black or pure white. At an odd width the edge x = 0 runs down the
// middle of the centre column.
const char* kHalfPlane =
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#background 1 1 1\n"
    "#material -n black -- 0 0 0  0 0 0  0 0 0  0 0 0  0 0 1\n"
    "#box -m black -- -10 0 0  20 40 0.1\n";

constexpr int kWidth = 41;
constexpr int kHeight = 21;

using AdaptiveSampling = RenderTest;

}  // namespace

TEST_F(AdaptiveSampling, FlatPixelsTakeTheFirstSamplesAndEdgePixelsTheWholeGrid) {
    SceneRead read = scene(kHalfPlane);
    struct Case {
        int jitter;
        int flat;  // samples of a pixel on either side
        int edge;  // samples of a pixel the edge halves
    };
    const Case cases[] = {{2, 4, 4}, {3, 4, 9}, {5, 4, 25}, {8, 4, 64}, {64, 4, 4096}};
    for (const Case& c : cases) {
        renderOptions->jitterRays = c.jitter;
        renderOptions->threshold = 0.05;
        const Renderer adaptive(*read.scene, *renderOptions, kWidth, kHeight);
        renderOptions->threshold = 0.0;
        const Renderer uniform(*read.scene, *renderOptions, kWidth, kHeight);
        int samples = -1;
        for (const int column : {0, kWidth - 1}) {
            const Color3 flat = adaptive.pixelColor(column, 3, &samples);
            EXPECT_EQ(samples, c.flat) << "-j " << c.jitter << " column " << column;
            expectColorNear(flat, uniform.pixelColor(column, 3), 0.0);
        }
        const Color3 edge = adaptive.pixelColor(kWidth / 2, 10, &samples);
        EXPECT_EQ(samples, c.edge) << "-j " << c.jitter;
        // Black and white samples sum exactly: the whole grid is the uniform
        // grid's colour to the bit.
        expectColorNear(edge, uniform.pixelColor(kWidth / 2, 10, &samples), 0.0);
        EXPECT_EQ(samples, c.jitter * c.jitter);
        EXPECT_GT(edge[0], 0.2);
        EXPECT_LT(edge[0], 0.8);
    }
}

TEST_F(AdaptiveSampling, AThresholdAboveTheEdgeContrastLeavesEveryPixelAtTheFirstSamples) {
    SceneRead read = scene(kHalfPlane);
    renderOptions->jitterRays = 6;
    renderOptions->threshold = 1.0;  // black against white differs by 1 exactly: not more
    const Renderer renderer(*read.scene, *renderOptions, kWidth, kHeight);
    for (int column = 0; column < kWidth; ++column) {
        int samples = -1;
        renderer.pixelColor(column, 10, &samples);
        EXPECT_EQ(samples, 4) << column;
    }
    // Without the flag, or with -j of 1 or less, nothing changes.
    for (const int jitter : {0, 1}) {
        renderOptions->jitterRays = jitter;
        const Renderer one(*read.scene, *renderOptions, kWidth, kHeight);
        int samples = -1;
        one.pixelColor(kWidth / 2, 10, &samples);
        EXPECT_EQ(samples, 1);
    }
}
