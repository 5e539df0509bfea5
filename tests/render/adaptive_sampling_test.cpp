// Adaptive sampling (-a) through the renderer's passes: a pixel on a flat
// area stops at the first pass, a pixel an edge crosses (sharp or blurred by
// the lens) and its neighbours take the whole grid, the bytes do not depend
// on the threads or on the blocks of rows rendered, and the focus scene's
// adaptive picture is as close to its uniform picture as a finer uniform
// grid is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "render/adaptive_passes.h"
#include "render/render_testing.h"
#include "render/renderer.h"
#include "scene/ray_file.h"
#include "support/run_qv.h"

namespace {

// A black half-plane (x < 0) on a white background, no light: every ray sees
// pure black or pure white. At an odd width the edge x = 0 runs down the
// middle of the centre column.
const char* kHalfPlane =
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#background 1 1 1\n"
    "#material -n black -- 0 0 0  0 0 0  0 0 0  0 0 0  0 0 1\n"
    "#box -m black -- -10 0 0  20 40 0.1\n";

// The same half-plane seen through a lens that is sharp well in front of
// it: its edge is blurred over about five columns.
const char* kBlurredHalfPlane =
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#lens -- 0.8 2.5\n"
    "#background 1 1 1\n"
    "#material -n black -- 0 0 0  0 0 0  0 0 0  0 0 0  0 0 1\n"
    "#box -m black -- -10 0 0  20 40 0.1\n";

constexpr int kWidth = 41;
constexpr int kHeight = 21;

using AdaptiveSampling = RenderTest;
// Several threads: named Parallel* so the thread sanitizer run includes it.
using ParallelAdaptiveSampling = RenderTest;

// The picture and the samples of each pixel, rendered in the blocks of rows
// that start at each of `cuts` (and 0).
struct Rendered {
    std::unique_ptr<Image> image;
    std::vector<int> samples;
};
Rendered renderInBlocks(const RayFile& scene, const std::vector<int>& cuts) {
    Renderer renderer(scene, *renderOptions, kWidth, kHeight);
    auto image = std::make_unique<Image>(kWidth, kHeight);
    renderer.markEncoding(*image);
    std::vector<int> samples(static_cast<std::size_t>(kWidth * kHeight), 0);
    std::vector<int> bounds = {0};
    bounds.insert(bounds.end(), cuts.begin(), cuts.end());
    bounds.push_back(kHeight);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        std::vector<int> block;
        renderer.renderRows(*image, bounds[i], bounds[i + 1], [](int, std::string&) {}, &block);
        std::copy(block.begin(), block.end(), samples.begin() + bounds[i] * kWidth);
    }
    return Rendered{std::move(image), std::move(samples)};
}

int samplesAt(const std::vector<int>& samples, int x, int y) { return samples[static_cast<std::size_t>(y * kWidth + x)]; }

bool sameBytes(const Image& a, const Image& b) {
    return a.byteCount() == b.byteCount() && std::memcmp(a.data(), b.data(), a.byteCount()) == 0;
}

}  // namespace

TEST(AdaptiveOrder, StartsAtTheCornersAndTakesEveryCellOnce) {
    for (const int side : {2, 3, 5, 8}) {
        const std::vector<int> order = farthestPointOrder(side);
        ASSERT_EQ(order.size(), static_cast<std::size_t>(side * side)) << side;
        EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 4),
                  (std::vector<int>{0, side - 1, side * (side - 1), side * side - 1}));
        std::vector<int> seen(static_cast<std::size_t>(side * side), 0);
        for (const int cell : order) ++seen[static_cast<std::size_t>(cell)];
        for (const int count : seen) EXPECT_EQ(count, 1) << side;
    }
    // The fifth cell is the centre of an odd grid.
    EXPECT_EQ(farthestPointOrder(5)[4], 12);
}

TEST_F(AdaptiveSampling, FlatPixelsTakeTheFirstPassAndEdgesTheWholeGrid) {
    struct Case {
        const char* scene;
        int jitter;
        int flat;  // samples of a pixel far from the edge: the first pass
    };
    const Case cases[] = {{kHalfPlane, 2, 4},        {kHalfPlane, 3, 4},        {kHalfPlane, 5, 4},
                          {kHalfPlane, 8, 4},        {kBlurredHalfPlane, 3, 9}, {kBlurredHalfPlane, 6, 16},
                          {kBlurredHalfPlane, 8, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.scene == kHalfPlane ? "sharp" : "blurred") << " -j " << c.jitter);
        SceneRead read = scene(c.scene);
        renderOptions->jitterRays = c.jitter;
        renderOptions->threshold = 0.05;
        const Rendered rendered = renderInBlocks(*read.scene, {});
        const std::vector<int>& samples = rendered.samples;
        const int grid = c.jitter * c.jitter;
        for (const int y : {0, 10, kHeight - 1}) {
            EXPECT_EQ(samplesAt(samples, 0, y), c.flat) << y;
            EXPECT_EQ(samplesAt(samples, kWidth - 1, y), c.flat) << y;
            // The pixel the sharp edge crosses, and every pixel the blur of
            // the lens spreads it over (about two columns on each side),
            // take the whole grid; the sharp edge's neighbours are caught
            // from the side.
            const int blur = c.scene == kHalfPlane ? 0 : 2;
            for (int x = kWidth / 2 - blur; x <= kWidth / 2 + blur; ++x)
                EXPECT_EQ(samplesAt(samples, x, y), grid) << x << ", " << y;
            if (c.scene == kHalfPlane && c.flat < grid) {
                EXPECT_GT(samplesAt(samples, kWidth / 2 - 1, y), c.flat) << y;
                EXPECT_GT(samplesAt(samples, kWidth / 2 + 1, y), c.flat) << y;
            }
        }
        if (c.scene == kHalfPlane) {
            // Black and white samples sum exactly: the whole grid is the
            // uniform grid's colour to the bit, the flat pixels too.
            renderOptions->threshold = 0.0;
            const Renderer uniform(*read.scene, *renderOptions, kWidth, kHeight);
            const Image::Pixel edge = rendered.image->getPixel(kWidth / 2, 10);
            const Color3 expected = uniform.pixelColor(kWidth / 2, 10).shown;
            EXPECT_EQ(Image::quantize(edge[0], 8), Image::quantize(expected[0], 8));
            EXPECT_GT(expected[0], 0.2);
            EXPECT_LT(expected[0], 0.8);
        }
    }
}

TEST_F(AdaptiveSampling, AThresholdAboveTheContrastLeavesEveryPixelAtTheFirstPass) {
    SceneRead read = scene(kHalfPlane);
    renderOptions->jitterRays = 6;
    renderOptions->threshold = 1.0;  // black against white differs by 1 exactly: not more
    const std::vector<int> samples = renderInBlocks(*read.scene, {}).samples;
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(samplesAt(samples, x, 10), 4) << x;
    // With -j of 1 or less there is one ray per pixel: no passes.
    for (const int jitter : {0, 1}) {
        renderOptions->jitterRays = jitter;
        const auto one = renderInBlocks(*read.scene, {});
        EXPECT_EQ(samplesAt(one.samples, kWidth / 2, 10), 1);
    }
}

TEST_F(ParallelAdaptiveSampling, TheBytesDoNotDependOnTheBlocksOrTheThreads) {
    // Soft shadows, a lens, and jittered edges: decisions that reach across
    // the blocks' edges through the neighbours.
    SceneRead read = scene(
        "#camera 0 1.5 6  0 -0.25 -1  0 1 0  30\n"
        "#lens -- 0.08 5.5\n"
        "#background 0.2 0.2 0.3\n"
        "#light_point -r 0.6 -- 1 1 1  2 4 4  1 0 0\n"
        "#material -n m -- 0.2 0.2 0.2  0.6 0.5 0.4  0.4 0.4 0.4  0 0 0  0.3 0 1\n"
        "#sphere -m m -- 0 0.6 0 0.6\n"
        "#sphere -m m -- -1 0.2 1 0.2\n"
        "#box -m m -- 0 -0.1 0  6 0.2 6\n");
    renderOptions->jitterRays = 6;
    renderOptions->shadowRays = 16;
    renderOptions->recursiveDepth = 2;
    renderOptions->threshold = 0.02;
    renderOptions->threads = 1;
    const auto whole = renderInBlocks(*read.scene, {});
    const std::vector<std::vector<int>> divisions = {{1}, {7, 8}, {3, 6, 9, 12, 15, 18}, {20}};
    for (const int threads : {1, 4})
        for (const std::vector<int>& cuts : divisions) {
            renderOptions->threads = threads;
            const auto blocks = renderInBlocks(*read.scene, cuts);
            EXPECT_TRUE(sameBytes(*blocks.image, *whole.image)) << threads << " threads, " << cuts.size() << " cuts";
            EXPECT_EQ(blocks.samples, whole.samples) << threads << " threads, " << cuts.size() << " cuts";
        }
    // Some pixels stopped early and some took the whole grid.
    int first = 0;
    int all = 0;
    for (const int n : whole.samples) {
        if (n == 16) ++first;
        if (n == 36) ++all;
    }
    EXPECT_GT(first, 0);
    EXPECT_GT(all, 0);
}

// The focus scene: the adaptive picture against the uniform one of the same
// grid differs no more than the uniform picture of a grid twice as fine
// does (its RMSE at most 1.5 times, its pixels more than 10 % off at most
// twice as many).
TEST(AdaptiveFocus, IsAsCloseToTheUniformPictureAsAFinerGrid) {
    TempDir dir;
    const std::string scene = std::string(QV_SOURCE_DIR) + "/scenes/focus.ray";
    auto render = [&](const std::vector<std::string>& flags) {
        std::vector<std::string> args = {"-I", "-Q", "-s", scene, "-d", dir.file("out.png"), "-z", "160", "107",
                                         "-r", "3", "-g"};
        args.insert(args.end(), flags.begin(), flags.end());
        const RunResult run = runQv(args);
        EXPECT_EQ(run.status, 0) << run.stderrText;
        auto image = std::make_unique<Image>();
        EXPECT_EQ(image->load(dir.file("out.png").c_str()), 0);
        return image;
    };
    const auto uniform = render({"-j", "6"});
    const auto finer = render({"-j", "12"});
    const auto adaptive = render({"-j", "6", "-a", "0.02"});
    // RMSE on the 0-255 scale and the pixels with a channel more than 10 %
    // (25.5) off.
    auto compare = [&](const Image& a) {
        double squares = 0.0;
        int off = 0;
        const unsigned char* p = a.data();
        const unsigned char* q = uniform->data();
        for (std::size_t i = 0; i < a.byteCount(); i += 3) {
            bool far = false;
            for (int k = 0; k < 3; ++k) {
                const double d = static_cast<double>(p[i + k]) - q[i + k];
                squares += d * d;
                far = far || std::fabs(d) > 25.5;
            }
            if (far) ++off;
        }
        return std::make_pair(std::sqrt(squares / static_cast<double>(a.byteCount())), off);
    };
    ASSERT_EQ(adaptive->byteCount(), uniform->byteCount());
    const auto [finerError, finerOff] = compare(*finer);
    const auto [adaptiveError, adaptiveOff] = compare(*adaptive);
    EXPECT_LE(adaptiveError, 1.5 * finerError) << finerError;
    EXPECT_LE(adaptiveOff, 2 * finerOff + 1) << finerOff;
}
