// The levels of detail of a texture: their sizes, the box filter that makes
// them, wrapping at the edges, and the level and probes a footprint takes.
#include "image/mip_pyramid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "image/image.h"
#include "image/srgb.h"

namespace {

void fill(Image& image, double (*value)(int x, int y)) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double v = value(x, y);
            const double rgb[3] = {v, v, v};
            image.setPixel(x, y, rgb);
        }
}

TEST(MipPyramid, LevelsHalveRoundingDownToOnePixel) {
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> levels;
    };
    const Case cases[] = {
        {1, 1, {{1, 1}}},
        {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
        {7, 1, {{7, 1}, {3, 1}, {1, 1}}},
        {64, 64, {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {3, 17, {{3, 17}, {1, 8}, {1, 4}, {1, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        Image image(c.width, c.height);
        const MipPyramid pyramid(image, MipPyramid::Values::Colour, linearByteLevels());
        ASSERT_EQ(pyramid.levelCount(), static_cast<int>(c.levels.size())) << c.width << " x " << c.height;
        for (int l = 0; l < pyramid.levelCount(); ++l) {
            EXPECT_EQ(pyramid.levelWidth(l), c.levels[l].first) << c.width << " x " << c.height << " level " << l;
            EXPECT_EQ(pyramid.levelHeight(l), c.levels[l].second) << c.width << " x " << c.height << " level " << l;
        }
    }
    // The coarser levels: 2 x 1 and 1 x 1 pixels of three floats.
    Image image(5, 3);
    EXPECT_EQ(MipPyramid(image, MipPyramid::Values::Colour, linearByteLevels()).bytes(), 3 * 3 * sizeof(float));
    EXPECT_EQ(MipPyramid(image, MipPyramid::Values::Height, linearByteLevels()).bytes(), 3 * sizeof(float));
}

TEST(MipPyramid, AConstantImageStaysConstantOnEveryLevel) {
    for (const auto& size : {std::pair{13, 7}, std::pair{5, 3}, std::pair{64, 64}, std::pair{1, 9}}) {
        Image image(size.first, size.second);
        fill(image, [](int, int) { return 200 / 255.0; });
        const MipPyramid colour(image, MipPyramid::Values::Colour, srgbByteLevels());
        const MipPyramid height(image, MipPyramid::Values::Height, linearByteLevels());
        const double decoded = srgbByteLevels()[200];
        const double squared = (200 / 255.0) * (200 / 255.0);
        for (int l = 0; l < colour.levelCount(); ++l)
            for (int j = 0; j < colour.levelHeight(l); ++j)
                for (int i = 0; i < colour.levelWidth(l); ++i) {
                    for (int k = 0; k < 3; ++k) EXPECT_NEAR(colour.texel(l, i, j)[k], decoded, 1e-6);
                    EXPECT_NEAR(height.texel(l, i, j)[0], squared, 1e-6);
                }
    }
}

TEST(MipPyramid, TheBoxFilterKeepsTheMeanAndWrapsRound) {
    // Columns alternating black and white: every coarser pixel is grey, the
    // first one taking half of the last column round the edge.
    Image stripes(8, 4);
    fill(stripes, [](int x, int) { return x % 2 == 0 ? 0.0 : 1.0; });
    const MipPyramid pyramid(stripes, MipPyramid::Values::Colour, linearByteLevels());
    for (int l = 1; l < pyramid.levelCount(); ++l)
        for (int i = 0; i < pyramid.levelWidth(l); ++i) EXPECT_NEAR(pyramid.texel(l, i, 0)[0], 0.5, 1e-6) << l;

    // One white pixel of nine in a row: its share of the pixels that cover
    // it adds up to its area.
    Image dot(9, 1);
    fill(dot, [](int x, int) { return x == 8 ? 1.0 : 0.0; });
    const MipPyramid dots(dot, MipPyramid::Values::Colour, linearByteLevels());
    double sum = 0.0;
    for (int i = 0; i < dots.levelWidth(1); ++i) sum += dots.texel(1, i, 0)[0];
    EXPECT_NEAR(sum * 9.0 / dots.levelWidth(1), 1.0, 1e-6);
    // The pixel over the left edge reaches back to the white last one.
    EXPECT_GT(dots.texel(1, 0, 0)[0], 0.0);
}

TEST(MipPyramid, BilinearWrapsAtEveryEdge) {
    // Bottom row black, top row white: above the top row's centre the lookup
    // blends towards the bottom row, never past either value.
    Image image(2, 2);
    fill(image, [](int, int y) { return y == 0 ? 1.0 : 0.0; });
    const MipPyramid pyramid(image, MipPyramid::Values::Colour, linearByteLevels());
    EXPECT_NEAR(pyramid.bilinear(0, 0.0, 0.5)[0], 1.0, 1e-12);
    EXPECT_NEAR(pyramid.bilinear(0, 0.0, 0.75)[0], 0.5, 1e-12);
    EXPECT_NEAR(pyramid.bilinear(0, 0.0, 0.0)[0], 0.0, 1e-12);
    EXPECT_NEAR(pyramid.bilinear(0, 0.0, -0.25)[0], 0.5, 1e-12);
    EXPECT_NEAR(pyramid.bilinear(0, 3.0, 7.5)[0], 1.0, 1e-12);
    // Far from the origin, where a coordinate's spacing is wider than the
    // texture, the lookup still reads one of its pixels.
    for (const double far : {1e30, -1e30, 3.7e17, -2.5e300}) {
        const double v = pyramid.bilinear(0, far, far)[0];
        EXPECT_GE(v, 0.0) << far;
        EXPECT_LE(v, 1.0) << far;
    }
    for (double t = -1.0; t <= 1.0; t += 1.0 / 64)
        for (double s = -1.0; s <= 1.0; s += 1.0 / 16) {
            const double v = pyramid.bilinear(0, s, t)[0];
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
}

TEST(MipPyramid, TheFootprintChoosesTheLevelAndTheProbes) {
    Image image(64, 16);
    const MipPyramid pyramid(image, MipPyramid::Values::Colour, linearByteLevels());
    EXPECT_EQ(pyramid.levelCount(), 7);
    struct Case {
        double widthS, widthT, level;
    };
    const Case levels[] = {
        {0.0, 0.0, 0.0},          {1.0 / 64, 0.0, 0.0}, {4.0 / 64, 0.0, 2.0},   {0.0, 4.0 / 16, 2.0},
        {2.0 / 64, 8.0 / 16, 3.0}, {0.5, 0.0, 5.0},      {100.0, 100.0, 6.0}, {std::nan(""), 0.0, 0.0},
    };
    for (const Case& c : levels)
        EXPECT_DOUBLE_EQ(pyramid.levelFor(c.widthS, c.widthT), c.level) << c.widthS << " " << c.widthT;

    struct Probes {
        MipPyramid::Footprint footprint;
        int probes;
        double level;
    };
    const Probes probes[] = {
        {{0.0, 0.0, 0.0, 0.0}, 1, 0.0},
        // Four pixels square: one probe two levels down.
        {{4.0 / 64, 0.0, 0.0, 4.0 / 16}, 1, 2.0},
        // Eight pixels by one: eight probes on the finest level.
        {{8.0 / 64, 0.0, 0.0, 1.0 / 16}, 8, 0.0},
        // Sixty-four by two: still eight probes, each eight pixels wide.
        {{0.0, 2.0 / 16, 1.0, 0.0}, 8, 3.0},
        // Three by one and a half: two probes.
        {{3.0 / 64, 0.0, 0.0, 1.5 / 16}, 2, std::log2(1.5)},
        {{1e300, 1e300, 1e300, 1e300}, 1, 6.0},
    };
    for (const Probes& p : probes) {
        int count = 0;
        double level = -1.0;
        pyramid.probesFor(p.footprint, count, level);
        EXPECT_EQ(count, p.probes) << p.footprint.dsdx << " " << p.footprint.dtdy;
        EXPECT_DOUBLE_EQ(level, p.level) << p.footprint.dsdx << " " << p.footprint.dtdy;
    }
}

TEST(MipPyramid, ACoarseFootprintGivesTheMeanOfAChecker) {
    // A checker of 4-pixel squares seen through a footprint of a whole
    // square or more is its mean; at the finest level its squares remain.
    Image image(32, 32);
    fill(image, [](int x, int y) { return ((x / 4 + y / 4) % 2) == 0 ? 1.0 : 0.0; });
    const MipPyramid pyramid(image, MipPyramid::Values::Colour, linearByteLevels());
    for (double s = 0.0; s < 1.0; s += 0.07) {
        MipPyramid::Footprint wide;
        wide.dsdx = 8.0 / 32;
        wide.dtdy = 8.0 / 32;
        EXPECT_NEAR(pyramid.filtered(s, s * 0.3, wide)[0], 0.5, 0.02) << s;
    }
    // Stored row 1 is the picture's row 30 from the top.
    EXPECT_NEAR(pyramid.filtered(1.0 / 32, 1.0 / 32, MipPyramid::Footprint{})[0], 0.0, 1e-12);
    EXPECT_NEAR(pyramid.filtered(5.0 / 32, 1.0 / 32, MipPyramid::Footprint{})[0], 1.0, 1e-12);
}

TEST(MipPyramid, AnInvalidImageGivesOneBlackPixel) {
    const Image image;
    const MipPyramid pyramid(image, MipPyramid::Values::Colour, linearByteLevels());
    EXPECT_EQ(pyramid.levelCount(), 1);
    EXPECT_EQ(pyramid.filtered(0.3, 0.6, MipPyramid::Footprint{})[0], 0.0);
    EXPECT_EQ(pyramid.bytes(), 0u);
}

}  // namespace
