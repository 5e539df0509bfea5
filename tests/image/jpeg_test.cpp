// The JPEG reader: grey and colour files of every coding load with their
// pixels in place; CMYK, broken and oversized files are refused with one
// line; the byte limit is checked from the header, before decoding; an EXIF
// orientation turns the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "image/image.h"
#include "image/jpeg_testing.h"
#include "support/capture.h"
#include "support/image_messages.h"
#include "support/temp_dir.h"

namespace {

using jpegtest::Coding;
using jpegtest::Kind;

// Makes JPEG files in memory with jpegtest, reads them from a stream or a file, and checks the
// result code, the raster and the text on stderr together. Files that should load are compared
// with the pattern they were made from, within a tolerance because the coding loses detail. Files
// that should fail are cut, altered or built as a bare header. Three outcomes are kept apart: 0
// for a picture, -1 with one line of text for a file that cannot be read, and kOverLimit without
// text for a raster above the caller's limit.
int readFrom(Image& image, const std::string& bytes, std::string* messages,
             std::size_t limit = Image::kMaxRasterBytes) {
    std::istringstream in(bytes);
    CaptureStderr capture;
    const int result = image.readJPEG(in, limit);
    *messages = capture.text();
    return result;
}

class JpegKinds : public testing::TestWithParam<Kind> {};

TEST_P(JpegKinds, LoadCloseToThePatternTopRowFirst) {
    const Kind& kind = GetParam();
    // Neither side is a multiple of the 8-pixel block, so blocks at the right and bottom edges are
    // partly filled. The largest sample is 20 + 20 * 4 + 12 * 3 + 2 * 40 = 216, so the ramp does
    // not wrap at 256.
    constexpr int kWidth = 21, kHeight = 13;
    const std::string file = jpegtest::makeJpeg(kind, kWidth, kHeight);
    TempDir dir;
    // Through load, by content: the name says nothing.
    const std::string path = dir.write("texture.dat", file);
    Image image;
    CaptureStderr capture;
    ASSERT_EQ(image.load(path.c_str()), 0) << capture.text();
    EXPECT_EQ(capture.text(), "");
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.width(), kWidth);
    EXPECT_EQ(image.height(), kHeight);
    // Grey files keep a single channel; YCbCr and RGB files both arrive as three.
    const int channels = kind.fileSpace == JCS_GRAYSCALE ? 1 : 3;
    ASSERT_EQ(image.channels(), channels);
    // Subsampled chroma blurs colour edges a little more.
    const double tolerance = (kind.subsampled ? 12.0 : 4.0) / 255.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < channels; ++c)
                ASSERT_NEAR(image.getPixel(x, y)[c], jpegtest::sampleAt(x, y, c) / 255.0, tolerance)
                    << x << "," << y << " channel " << c;
}

// The label becomes part of the test's name, so it must be unique here and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegKinds,
    testing::Values(Kind{"grey", JCS_GRAYSCALE}, Kind{"grey_progressive", JCS_GRAYSCALE, Coding::kProgressive},
                    Kind{"colour", JCS_YCbCr}, Kind{"colour_progressive", JCS_YCbCr, Coding::kProgressive},
                    Kind{"colour_subsampled", JCS_YCbCr, Coding::kBaseline, true},
                    Kind{"colour_subsampled_progressive", JCS_YCbCr, Coding::kProgressive, true},
                    Kind{"colour_arithmetic", JCS_YCbCr, Coding::kArithmetic},
                    Kind{"colour_restart_markers", JCS_YCbCr, Coding::kBaseline, false, 1},
                    Kind{"rgb_components", JCS_RGB}),
    [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.label); });

TEST(JpegRead, TheExifOrientationTurnsThePicture) {
    constexpr int kWidth = 21, kHeight = 13;
    const std::string plain = jpegtest::makeJpeg(Kind{"colour", JCS_YCbCr}, kWidth, kHeight);
    // Where the turned picture's pixel (x, y) lies in the stored one, as the
    // tag's values are defined: x and y swapped, then the stored column and
    // row counted from the right and from the bottom.
    struct Case {
        int orientation;
        bool swap, mirrorColumn, mirrorRow;
    };
    const Case cases[] = {{1, false, false, false}, {2, false, true, false}, {3, false, true, true},
                          {4, false, false, true},  {5, true, false, false}, {6, true, false, true},
                          {7, true, true, true},    {8, true, true, false}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string file = jpegtest::withOrientation(plain, c.orientation, c.orientation % 2 == 0);
        const std::string path = dir.write("turned.jpg", file);
        Image image;
        CaptureStderr capture;
        ASSERT_EQ(image.load(path.c_str()), 0) << capture.text();
        EXPECT_EQ(capture.text(), "");
        ASSERT_EQ(image.width(), c.swap ? kHeight : kWidth);
        ASSERT_EQ(image.height(), c.swap ? kWidth : kHeight);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                int column = c.swap ? y : x;
                int row = c.swap ? x : y;
                if (c.mirrorColumn) column = kWidth - 1 - column;
                if (c.mirrorRow) row = kHeight - 1 - row;
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_NEAR(image.getPixel(x, y)[channel], jpegtest::sampleAt(column, row, channel) / 255.0,
                                4.0 / 255.0)
                        << x << "," << y << " channel " << channel;
            }
    }
    // A tag out of range, or a block cut short, leaves the picture as stored.
    for (const std::string& segment : {jpegtest::exifSegment(9, true), jpegtest::exifSegment(6, false).substr(0, 20)}) {
        std::string broken = segment;
        if (broken.size() == 20) broken[3] = 18;  // the segment's length, cut to what is left
        const std::string file = plain.substr(0, 2) + broken + plain.substr(2);
        Image image;
        std::string messages;
        ASSERT_EQ(readFrom(image, file, &messages), 0) << messages;
        EXPECT_EQ(image.width(), kWidth);
        EXPECT_EQ(image.height(), kHeight);
    }
}

// The file with the coded data of its first scan replaced by bytes that no
// decoder can read (escaped 0xFF bytes, all ones).
std::string withUnreadableFirstScan(std::string file) {
    const std::size_t header = file.find("\xFF\xDA");
    const std::size_t data = header + 2 + (std::size_t(static_cast<unsigned char>(file[header + 2])) << 8 |
                                           static_cast<unsigned char>(file[header + 3]));
    std::size_t end = data;
    while (!(file[end] == '\xFF' && file[end + 1] != '\0')) ++end;
    for (std::size_t at = data; at + 1 < end; at += 2) {
        file[at] = '\xFF';
        file[at + 1] = '\0';
    }
    return file;
}

TEST(JpegRead, RefusedFilesGiveOneLineWithTheReason) {
    const std::string good = jpegtest::makeJpeg(Kind{"colour", JCS_YCbCr}, 32, 24);
    std::string corrupt = good;
    // Inside the entropy-coded data, a marker where data belongs.
    corrupt[good.size() - 40] = '\xFF';
    corrupt[good.size() - 39] = '\xD3';
    const std::string manyScans = jpegtest::makeJpeg(Kind{"scans", JCS_GRAYSCALE, Coding::kManyScans}, 8, 8);
    const struct {
        const char* label;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"cmyk", jpegtest::makeJpeg(Kind{"cmyk", JCS_CMYK}, 8, 8), "CMYK images are not supported"},
        {"ycck", jpegtest::makeJpeg(Kind{"ycck", JCS_YCCK}, 8, 8), "CMYK images are not supported"},
        {"empty", "", "Premature end of JPEG file"},
        {"not_a_jpeg", "GIF89a", "Not a JPEG file"},
        {"start_marker_only", good.substr(0, 3), "Premature end of JPEG file"},
        {"cut_in_the_header", good.substr(0, 100), "Premature end of JPEG file"},
        {"cut_in_the_data", good.substr(0, good.size() / 2), "Premature end of JPEG file"},
        {"no_end_marker", good.substr(0, good.size() - 2), "Premature end of JPEG file"},
        {"marker_in_the_data", corrupt, "Corrupt JPEG data"},
        {"over_the_size_cap", jpegtest::headerOnly(65000, 65000), "the image is too large"},
        {"more_than_500_scans", manyScans, "the file has more than 500 scans"},
        // Counted before any scan is decoded: the first one cannot be.
        {"more_than_500_scans_the_first_unreadable", withUnreadableFirstScan(manyScans),
         "the file has more than 500 scans"},
        {"the_first_scan_unreadable", withUnreadableFirstScan(good), "Corrupt JPEG data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Image image(2, 2);
        std::string messages;
        EXPECT_EQ(readFrom(image, c.bytes, &messages), -1);
        EXPECT_FALSE(image.isValid());
        const std::string prefix = "Cannot read the JPEG file: ";
        EXPECT_EQ(messages.substr(0, prefix.size()), prefix) << messages;
        EXPECT_EQ(messages.find('\n'), messages.size() - 1) << "one line: " << messages;
        EXPECT_NE(messages.find(c.reason), std::string::npos) << messages;
    }
}

TEST(JpegRead, TheByteLimitIsCheckedFromTheHeaderBeforeDecoding) {
    const std::string small = jpegtest::makeJpeg(Kind{"colour", JCS_YCbCr}, 10, 10);  // 300 bytes of raster
    // 900 MB of grey in the header and no data behind it: decoding it would
    // fail, so only the header can have refused it.
    const std::string huge = jpegtest::headerOnly(30000, 30000);
    // A progressive file holds its coefficients too while it is decoded: 64
    // values of two bytes for each of the 3 x 2 blocks of its 3 components.
    const std::string progressive = jpegtest::makeJpeg(Kind{"colour", JCS_YCbCr, Coding::kProgressive}, 21, 13);
    const std::size_t raster = 21 * 13 * 3, coefficients = 3 * 6 * 128;
    const struct {
        const char* label;
        const std::string& bytes;
        std::size_t limit;
        int result;
    } cases[] = {
        {"fits_exactly", small, 300, 0},
        {"one_byte_over", small, 299, Image::kOverLimit},
        {"header_only_over", huge, std::size_t(1) << 20, Image::kOverLimit},
        {"header_only_within", huge, Image::kMaxRasterBytes, -1},
        {"progressive_raster_alone", progressive, raster, Image::kOverLimit},
        {"progressive_one_byte_short", progressive, raster + coefficients - 1, Image::kOverLimit},
        {"progressive_with_its_coefficients", progressive, raster + coefficients, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Image image;
        std::string messages;
        EXPECT_EQ(readFrom(image, c.bytes, &messages, c.limit), c.result);
        EXPECT_EQ(image.isValid(), c.result == 0);
        // Only a file that cannot be read says so.
        EXPECT_EQ(messages.empty(), c.result != -1) << messages;
    }
}

TEST(JpegLoad, AnUnreadableFileIsNamedAfterTheReadersLine) {
    TempDir dir;
    // Fifty bytes end inside the header, before any picture data.
    const std::string path = dir.write("cut.jpg", jpegtest::makeJpeg(Kind{"grey", JCS_GRAYSCALE}, 8, 8).substr(0, 50));
    Image image;
    CaptureStderr capture;
    EXPECT_EQ(image.load(path.c_str()), -1);
    // The stream reader knows the reason but not the path, so load adds its own line with the name
    // after it.
    EXPECT_EQ(capture.text(), "Cannot read the JPEG file: Premature end of JPEG file\n" + notReadLine(path));
}

}  // namespace
