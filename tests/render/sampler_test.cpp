// The sampler: every number of a pixel sample is a function of its address
// (pixel, sample index, dimension) alone, whatever was drawn before and in
// whatever order pixels and samples are visited; the dimensions are apart;
// the pixel's samples cover its cells once each; the bounce points of a
// path's rays are spread over the square, any first 4^k samples one in each
// cell of a 2^k x 2^k grid.
#include "render/sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "math/sampling.h"

namespace {

// Everything one sample of a pixel draws, in one list: the pixel point, the
// lens point, the first cells of two lights on the camera ray and on its
// mirrored and refracted rays, the first numbers of two bounce dimensions,
// and what three rays of a path draw.
std::vector<double> drawAll(const Sampler& sampler) {
    std::vector<double> numbers;
    const SamplePoint2 pixel = sampler.pixelPoint();
    const SamplePoint2 lens = sampler.lensPoint();
    numbers.insert(numbers.end(), {pixel.x, pixel.y, lens.x, lens.y});
    const RaySamples camera = sampler.cameraRay();
    for (const RaySamples& ray : {camera, camera.reflected(), camera.refracted(), camera.reflected().refracted()}) {
        for (std::size_t light : {std::size_t(0), std::size_t(1)}) {
            const LightRays rays = ray.light(light);
            for (int k = 0; k < 3; ++k) {
                const SamplePoint2 cell = rays.cell(k);
                numbers.insert(numbers.end(), {cell.x, cell.y});
            }
        }
        for (std::uint32_t d : {0u, 1u}) numbers.push_back(ray.bounce(d).at(0));
    }
    // The rays of a path, one per bounce: their stratified bounce cells and
    // a light's first cell.
    for (int bounce : {0, 1, 7}) {
        const RaySamples ray = sampler.pathRay(bounce);
        const SamplePoint2 cell = ray.bounceCell(0);
        const SamplePoint2 light = ray.light(0).cell(0);
        numbers.insert(numbers.end(), {cell.x, cell.y, light.x, light.y, ray.bounce(1).at(0)});
    }
    return numbers;
}

}  // namespace

TEST(Sampler, EveryNumberIsAFunctionOfItsAddressAlone) {
    // Pixels and samples visited in raster order by one sampler, and in a
    // scrambled order by another that draws everything of other pixels in
    // between: the same numbers for the same address, to the bit.
    Sampler inOrder(16, 16, 9, 0.0);
    std::vector<std::vector<double>> expected;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            inOrder.startPixel(column, row);
            for (int s = 0; s < 16; ++s) {
                inOrder.startSample(s);
                expected.push_back(drawAll(inOrder));
            }
        }
    Sampler scrambled(16, 16, 9, 0.0);
    for (int n = 0; n < 9 * 16; ++n) {
        const int address = (n * 53) % (9 * 16);
        const int pixel = address / 16;
        scrambled.startPixel(8 - pixel % 3, 2 - pixel / 3);
        drawAll(scrambled);  // sample 0 of the mirrored pixel, drawn in between
        scrambled.startPixelSample(pixel % 3, pixel / 3, address % 16);
        EXPECT_EQ(drawAll(scrambled), expected[static_cast<std::size_t>(address)]) << "address " << address;
    }
}

TEST(Sampler, DimensionsPixelsAndSamplesDrawApartNumbers) {
    Sampler sampler(16, 16, 9, 0.0);
    std::set<double> seen;
    int drawn = 0;
    for (int column : {0, 1})
        for (int row : {0, 1}) {
            sampler.startPixel(column, row);
            for (int s : {0, 1, 15}) {
                sampler.startSample(s);
                const std::vector<double> numbers = drawAll(sampler);
                // Cells of one light's rays share their layout, not their
                // jitter: every number of every dimension is its own.
                for (double x : numbers) seen.insert(x);
                drawn += static_cast<int>(numbers.size());
            }
        }
    EXPECT_EQ(static_cast<int>(seen.size()), drawn);
}

TEST(Sampler, APixelsSamplesCoverItsCellsAndTheLensOnceEach) {
    for (int count : {4, 9, 16, 36, 64}) {
        Sampler sampler(count, count, 0, 0.0);
        sampler.startPixel(5, 7);
        const StratifiedCells cells(count);
        std::set<int> pixelCells;
        int quadrants[4] = {0, 0, 0, 0};
        for (int s = 0; s < count; ++s) {
            sampler.startSample(s);
            EXPECT_EQ(sampler.sampleIndex(), static_cast<std::uint32_t>(s));
            const SamplePoint2 p = sampler.pixelPoint();
            EXPECT_EQ(cells.cellAt(p.x, p.y), s) << count;
            pixelCells.insert(cells.cellAt(p.x, p.y));
            const SamplePoint2 lens = sampler.lensPoint();
            EXPECT_LE(lens.x * lens.x + lens.y * lens.y, 1.0) << count;
            ++quadrants[(lens.x < 0.0 ? 1 : 0) + (lens.y < 0.0 ? 2 : 0)];
        }
        EXPECT_EQ(static_cast<int>(pixelCells.size()), count);
        // Each sample takes its own lens cell: with an even grid of cells
        // every quarter of the disc gets a quarter of the samples.
        if (count % 4 == 0) {
            for (int q : quadrants) EXPECT_EQ(q, count / 4) << count;
        }
    }
}

TEST(Sampler, OneSampleIsThePixelsCentreAndCountsAreCapped) {
    Sampler one;
    one.startPixel(3, 4);
    EXPECT_EQ(one.pixelPoint().x, 0.5);
    EXPECT_EQ(one.pixelPoint().y, 0.5);
    EXPECT_EQ(one.cameraRay().shadowRays(), 0);

    const Sampler many(1, 0, 1000000, 0.25);
    EXPECT_EQ(many.shadowRays(), kMaxShadowRays);
    const LightRays rays = many.cameraRay().light(2);
    EXPECT_EQ(rays.count(), kMaxShadowRays);
    EXPECT_EQ(rays.threshold(), 0.25);
    // The rays of a light with a size cover the unit square's cells once each.
    Sampler sixteen(1, 0, 16, 0.0);
    sixteen.startPixel(1, 1);
    const StratifiedCells cells(16);
    const LightRays light = sixteen.cameraRay().reflected().light(0);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(cells.cellAt(light.cell(k).x, light.cell(k).y), k);
}

TEST(Sampler, APathsBouncePointsSpreadOverTheSquareInEveryPrefix) {
    // Whatever the pixel's sample count (adaptive passes go on past it),
    // the first 4, 16, 64 and 256 samples of a bounce dimension each lie
    // one in every cell of a 2, 4, 8 and 16 cells wide grid, in an order of
    // their own for each bounce, dimension and pixel.
    for (int pixelSamples : {1, 9, 64}) {
        Sampler sampler(pixelSamples, 0, 0, 0.0);
        std::vector<std::vector<SamplePoint2>> orders;
        for (int column : {0, 3})
            for (int bounce : {0, 1})
                for (std::uint32_t dimension : {0u, 3u}) {
                    sampler.startPixel(column, 2);
                    std::vector<SamplePoint2> points;
                    for (int s = 0; s < 256; ++s) {
                        sampler.startSample(s);
                        points.push_back(sampler.pathRay(bounce).bounceCell(dimension));
                    }
                    for (int side : {2, 4, 8, 16}) {
                        std::set<int> cells;
                        for (int s = 0; s < side * side; ++s) {
                            const SamplePoint2 p = points[static_cast<std::size_t>(s)];
                            ASSERT_GE(p.x, 0.0);
                            ASSERT_LT(p.x, 1.0);
                            ASSERT_GE(p.y, 0.0);
                            ASSERT_LT(p.y, 1.0);
                            cells.insert(static_cast<int>(p.x * side) + side * static_cast<int>(p.y * side));
                        }
                        EXPECT_EQ(static_cast<int>(cells.size()), side * side)
                            << pixelSamples << " " << column << " " << bounce << " " << dimension << " " << side;
                    }
                    for (const std::vector<SamplePoint2>& other : orders)
                        EXPECT_FALSE(other[0].x == points[0].x && other[1].y == points[1].y);
                    orders.push_back(points);
                }
    }
}
