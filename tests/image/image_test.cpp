// The raster: validity, pixel access, quantising and bilinear sampling.
#include "image/image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/capture.h"
#include "support/image_messages.h"

namespace {

// Writes pixels as fractions from 0 to 1 and checks the stored bytes, the values read back and the
// blended samples. The set helper turns three numbers into the array setPixel takes, so the tests
// can build small pictures whose results can be worked out by hand. Because storage is in whole
// bytes, expected values are written as a byte over 255. Invalid images and positions outside the
// raster must give four zeros rather than fail.
void set(Image& image, int x, int y, double r, double g, double b) {
    const double rgb[3] = {r, g, b};
    image.setPixel(x, y, rgb);
}

TEST(Image, NewImageIsValidAndBlack) {
    const Image image(300, 300);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.channels(), 3);
    EXPECT_EQ(image.bits(), 8);
    EXPECT_EQ(image.maxValue(), 255);
    // 300 x 300 pixels of 3 bytes, with no padding at the row ends.
    ASSERT_EQ(image.byteCount(), 270000u);
    for (std::size_t i = 0; i < image.byteCount(); ++i) ASSERT_EQ(image.data()[i], 0) << i;
    EXPECT_EQ(image.getPixel(299, 299), (Image::Pixel{0, 0, 0, 0}));
}

TEST(Image, SizesThatCannotBeHeldGiveAnInvalidImage) {
    // 100000 x 100000 pixels need 30,000,000,000 bytes, far more than an int can count, so the
    // size has to be worked out in a wider type before it is judged.
    for (const auto& size : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}, std::pair{100000, 100000},
                             std::pair{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}}) {
        const Image image(size.first, size.second);
        EXPECT_FALSE(image.isValid()) << size.first << " x " << size.second;
        EXPECT_EQ(image.data(), nullptr);
        EXPECT_EQ(image.getPixel(0, 0), (Image::Pixel{0, 0, 0, 0}));
    }
}

TEST(Image, SetPixelStoresBottomUpInRgbOrder) {
    Image image(2, 3);
    set(image, 0, 0, 1.0, 0.5, 0.0);
    set(image, 1, 2, 0.2, 0.4, 0.6);
    // (0, 0) is the top-left pixel: the start of the last stored row.
    const unsigned char* top = image.data() + 2 * 2 * 3;
    EXPECT_EQ(top[0], 255);
    // 0.5 * 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(top[1], 128);
    EXPECT_EQ(top[2], 0);
    // (1, 2) is the bottom-right pixel: the second pixel of the first row.
    EXPECT_EQ(image.data()[3], 51);
    EXPECT_EQ(image.data()[4], 102);
    EXPECT_EQ(image.data()[5], 153);
    // The read returns the stored byte over 255, so the 0.5 written comes back as 128 / 255. The
    // fourth entry is 0 because the image has three channels.
    EXPECT_EQ(image.getPixel(0, 0), (Image::Pixel{1.0, 128 / 255.0, 0.0, 0.0}));
    image.clear();
    EXPECT_EQ(image.getPixel(0, 0), (Image::Pixel{0, 0, 0, 0}));
}

TEST(Image, GetPixelOutsideGivesZeros) {
    Image image(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) set(image, x, y, 1, 1, 1);
    // One step beyond the left, right, top and bottom edges.
    for (const auto& p : {std::pair{-1, 0}, std::pair{2, 0}, std::pair{0, -1}, std::pair{0, 2}})
        EXPECT_EQ(image.getPixel(p.first, p.second), (Image::Pixel{0, 0, 0, 0}));
}

TEST(Image, QuantizeReducesToTheLevelsOfItsBits) {
    struct Case {
        double v;
        int bits;
        int byte;
    };
    // n bits give 2^n - 1 steps. At 3 bits 0.5 is 3.5 of 7 steps, which rounds up to 4, and 4 *
    // 255 / 7 is 145 with the fraction dropped. At 2 bits 0.2 is 0.6 of 3 steps, so step 1, or 85.
    for (const Case& c : {Case{0.0, 8, 0}, Case{1.0, 8, 255}, Case{0.5, 8, 128}, Case{127.4 / 255, 8, 127},
                          Case{0.49, 1, 0}, Case{0.5, 1, 255}, Case{1.0, 1, 255}, Case{0.2, 2, 85}, Case{0.5, 2, 170},
                          Case{0.5, 3, 145}, Case{0.9, 4, 238},
                          // Out of range values saturate instead of wrapping.
                          Case{1.5, 8, 255}, Case{-0.2, 8, 0}, Case{2.0, 1, 255},
                          Case{std::numeric_limits<double>::quiet_NaN(), 8, 0}}) {
        EXPECT_EQ(Image::quantize(c.v, c.bits), c.byte) << c.v << " at " << c.bits << " bits";
    }
}

TEST(Image, SampleBlendsTheFourNeighbours) {
    Image image(3, 2);
    set(image, 0, 0, 0.0, 1.0, 0.2);
    set(image, 1, 0, 1.0, 0.0, 0.2);
    set(image, 0, 1, 0.2, 0.2, 0.2);
    set(image, 1, 1, 0.6, 0.2, 0.2);
    const Image::Pixel p = image.sample(0.25, 0.5);
    // The column weights are 0.75 and 0.25 and the row weights 0.5 each. Red is 0.25 in the top
    // row and 0.3 in the bottom one, which gives 0.275.
    const double r = ((0.75 * 0.0 + 0.25 * 1.0) * 0.5 + 0.5 * (0.75 * 51 / 255.0 + 0.25 * 153 / 255.0));
    EXPECT_NEAR(p[0], r, 1e-12);
    EXPECT_NEAR(p[1], 0.5 * 0.75 + 0.5 * 51 / 255.0, 1e-12);
    EXPECT_NEAR(p[2], 51 / 255.0, 1e-12);
    EXPECT_EQ(p[3], 0.0);
    // Whole coordinates give the pixel itself.
    EXPECT_EQ(image.sample(1.0, 0.0), image.getPixel(1, 0));
}

TEST(Image, SampleWrapsTheLastColumnAndRow) {
    Image row(2, 1);
    set(row, 0, 0, 1.0, 0.0, 0.0);
    set(row, 1, 0, 0.0, 0.0, 1.0);
    // Half of column 1, which is blue, and half of column 2, which wraps round to the red column
    // 0.
    const Image::Pixel across = row.sample(1.5, 0.0);
    EXPECT_NEAR(across[0], 0.5, 1e-12);
    EXPECT_NEAR(across[2], 0.5, 1e-12);

    Image column(1, 2);
    set(column, 0, 0, 1.0, 1.0, 1.0);
    // Three quarters of the black row 1 and a quarter of row 0, white and reached by wrapping.
    const Image::Pixel down = column.sample(0.0, 1.25);
    EXPECT_NEAR(down[0], 0.25, 1e-12);
}

TEST(Image, SampleOutsideOrNotANumberGivesZeros) {
    Image image(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) set(image, x, y, 1, 1, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(image.sample(nan, 0.5), (Image::Pixel{0, 0, 0, 0}));
    // Neither NaN nor 1e300 can be converted to an int with a defined result, so the range must be
    // tested while the coordinate is still a double.
    EXPECT_EQ(image.sample(1e300, 0.5), (Image::Pixel{0, 0, 0, 0}));
    // Wrapping serves the neighbour of the last column, not a coordinate that itself lies outside.
    EXPECT_EQ(image.sample(5.5, 0.5), (Image::Pixel{0, 0, 0, 0}));
}

TEST(Image, UnloadablePathGivesAnInvalidImage) {
    CaptureStderr err;
    const Image image("/nonexistent/texture.bmp");
    EXPECT_EQ(err.text(), "Couldn't open file /nonexistent/texture.bmp\n" + notReadLine("/nonexistent/texture.bmp"));
    EXPECT_FALSE(image.isValid());
    EXPECT_EQ(image.getPixel(0, 0), (Image::Pixel{0, 0, 0, 0}));
    EXPECT_EQ(image.sample(0.5, 0.5), (Image::Pixel{0, 0, 0, 0}));
}

}  // namespace
