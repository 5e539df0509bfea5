// PNG files: what the writer produces, every kind of file the reader takes
// and what it gives for them, and broken files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/png_testing.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

using pngtest::Kind;

// Returns the whole PNG as bytes in memory. A failed write is recorded as a test failure but does
// not stop the caller, which then gets whatever reached the stream.
std::string written(const Image& image) {
    std::ostringstream out;
    EXPECT_EQ(image.writePNG(out), 0);
    return out.str();
}

// The capture is set up before the read, so the reader's output goes into it instead of the test
// log. Without a messages pointer that text is dropped, so callers that care about the reason must
// pass one.
int readFrom(Image& image, const std::string& bytes, std::string* messages = nullptr) {
    CaptureStderr err;
    std::istringstream in(bytes);
    const int result = image.readPNG(in);
    if (messages) *messages = err.text();
    return result;
}

// Each byte goes through unsigned char because plain char may be signed: 0x80 would otherwise
// widen to 0xFFFFFF80 and spoil the higher bytes. The bytes 00 00 00 0D give 13. Nothing checks
// the range, so at + 3 must lie inside the string.
std::uint32_t bigEndian(const std::string& s, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(s[at])) << 24 | std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(s[at + 2])) << 8 | std::uint32_t(static_cast<unsigned char>(s[at + 3]));
}

// A grey image: the only way to one is a grey file.
void makeGrey(Image& grey, int width, int height) {
    std::string bytes = pngtest::makePng(Kind{"grey", PNG_COLOR_TYPE_GRAY, 8, false}, width, height);
    // ASSERT macros return from the function they stand in and need it to return void, which is
    // why the image comes back through a parameter.
    ASSERT_EQ(readFrom(grey, bytes), 0);
    ASSERT_EQ(grey.channels(), 1);
}

TEST(PngWrite, RoundTripsOfColourAndGreyImages) {
    for (const auto& size : {std::pair{1, 1}, std::pair{3, 2}, std::pair{17, 5}}) {
        Image colour(size.first, size.second);
        // 37 is odd, so the values repeat only after 256 bytes. The largest image, 17 x 5 x 3 =
        // 255 samples, has no value twice, and any swapped row, column or channel shows.
        for (std::size_t i = 0; i < colour.byteCount(); ++i) colour.data()[i] = static_cast<unsigned char>(i * 37 + 11);
        Image grey(1, 1);
        makeGrey(grey, size.first, size.second);
        for (const Image* image : {&colour, &grey}) {
            const std::string bytes = written(*image);
            // An 8-bit file of the image's size, RGB or grey, not interlaced.
            ASSERT_GT(bytes.size(), 33u);
            // Fixed offsets work because IHDR must come first: 8 bytes of signature, 4 of length,
            // the type at 12, width at 16, height at 20, bit depth at 24, colour type at 25,
            // interlacing at 28, and a CRC that ends at byte 33.
            EXPECT_EQ(bytes.substr(12, 4), "IHDR");
            EXPECT_EQ(bigEndian(bytes, 16), std::uint32_t(size.first));
            EXPECT_EQ(bigEndian(bytes, 20), std::uint32_t(size.second));
            EXPECT_EQ(bytes[24], 8);
            EXPECT_EQ(bytes[25], image->channels() == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY);
            EXPECT_EQ(bytes[28], 0);
            Image back(1, 1);
            ASSERT_EQ(readFrom(back, bytes), 0);
            ASSERT_EQ(back.width(), size.first);
            ASSERT_EQ(back.height(), size.second);
            ASSERT_EQ(back.channels(), image->channels());
            // The sizes and channels asserted above make both buffers equally long, so the
            // comparison cannot run past the end of the one read back.
            EXPECT_TRUE(std::equal(image->data(), image->data() + image->byteCount(), back.data()));
        }
        // The file's first row is the picture's top row.
        Image top(1, 1);
        ASSERT_EQ(readFrom(top, pngtest::makePng(Kind{"rgb", PNG_COLOR_TYPE_RGB, 8, false}, size.first, size.second)),
                  0);
        // 1 % width picks column 1 in the wider pictures and column 0 in the one that is a single
        // pixel wide.
        EXPECT_EQ(top.getPixel(1 % size.first, 0)[1],
                  pngtest::sampleAt(Kind{"rgb", PNG_COLOR_TYPE_RGB, 8, false}, 1 % size.first, 0, 1) / 255.0);
    }
}

// Both failures share one capture, so the final comparison also checks their order and that
// nothing else was printed. The stream is already bad before the second write starts.
TEST(PngWrite, InvalidImageAndStreamFailure) {
    CaptureStderr err;
    const Image invalid(0, 0);
    std::ostringstream out;
    EXPECT_EQ(invalid.writePNG(out), -1);
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(Image(2, 2).writePNG(broken), -1);
    EXPECT_EQ(err.text(), "Invalid image\nunknown stream error\n");
}

// Holds no state of its own; it ties the tests below to the table of kinds, and each of them runs
// once per kind.
class PngKinds : public testing::TestWithParam<Kind> {};

TEST_P(PngKinds, LoadToTheExpectedPixels) {
    const Kind& kind = GetParam();
    // 13 x 11 reaches every pass of an interlaced file, and rows of 1- to
    // 4-bit samples that end inside a byte.
    for (const auto& size : {std::pair{13, 11}, std::pair{1, 1}, std::pair{3, 9}}) {
        // In an interlaced file the small sizes leave passes empty: 1 x 1 has pixels in the first
        // pass alone, and 3 x 9 has none in the second, which starts at column 4.
        const std::string bytes = pngtest::makePng(kind, size.first, size.second);
        ASSERT_FALSE(bytes.empty());
        Image image(1, 1);
        std::string messages;
        ASSERT_EQ(readFrom(image, bytes, &messages), 0) << messages;
        EXPECT_EQ(messages, "");
        ASSERT_EQ(image.width(), size.first);
        ASSERT_EQ(image.height(), size.second);
        // Alpha does not count towards the channels here: a grey file with alpha loads as 1
        // channel and an RGBA file as 3. Palette files load as the colours they point to.
        const bool colour = kind.colourType == PNG_COLOR_TYPE_PALETTE || (kind.colourType & PNG_COLOR_MASK_COLOR);
        ASSERT_EQ(image.channels(), colour ? 3 : 1);
        EXPECT_EQ(image.bits(), 8);
        for (int y = 0; y < size.second; ++y)
            for (int x = 0; x < size.first; ++x) {
                const std::vector<unsigned char> expected = pngtest::expectedPixel(kind, x, y);
                const Image::Pixel p = image.getPixel(x, y);
                // Compared exactly, without a tolerance, so getPixel has to return the stored byte
                // divided by 255.0 in double precision.
                for (std::size_t c = 0; c < expected.size(); ++c)
                    ASSERT_EQ(p[c], expected[c] / 255.0) << x << "," << y << " channel " << c;
            }
    }
}

// Read for its coverage, a file gives its alpha where it has any (an
// alpha channel, or transparency by tRNS), else the mean of its colours.
TEST_P(PngKinds, CoverageIsTheAlphaOrTheMeanOfTheColours) {
    const Kind& kind = GetParam();
    const int channels = pngtest::fileChannels(kind.colourType);
    // The palette type lacks the alpha bit, so a palette file with tRNS takes the transparency
    // branch below, not this one.
    const bool alphaChannel = (kind.colourType & PNG_COLOR_MASK_ALPHA) != 0;
    TempDir dir;
    for (const auto& size : {std::pair{13, 11}, std::pair{1, 1}}) {
        dir.write("cut.png", pngtest::makePng(kind, size.first, size.second));
        Image image;
        CaptureStderr err;
        ASSERT_EQ(image.load(dir.file("cut.png").c_str(), Image::kMaxRasterBytes, "cut-out map",
                             Image::PaletteUse::RedWithWarning, Image::Channels::Coverage),
                  0)
            << err.text();
        // Holds for palette files too, although the call passes RedWithWarning: reading for
        // coverage prints no warning.
        EXPECT_EQ(err.text(), "");
        ASSERT_EQ(image.channels(), 1);
        EXPECT_EQ(image.alphaRead(), alphaChannel || kind.transparency);
        for (int y = 0; y < size.second; ++y)
            for (int x = 0; x < size.first; ++x) {
                int expected = 0;
                if (alphaChannel) {
                    // Alpha is the last channel of a pixel in the file, hence channels - 1: index
                    // 1 for grey with alpha, 3 for RGBA.
                    expected = pngtest::expectedByte(kind, pngtest::sampleAt(kind, x, y, channels - 1));
                } else if (kind.transparency) {
                    // The palette's first four entries have alphas 0, 100,
                    // 200 and 255; grey 0 is the transparent grey.
                    const unsigned sample = pngtest::sampleAt(kind, x, y, 0);
                    // Palette index 1 gives 100, while index 4 and above have no tRNS entry and
                    // count as opaque, 255. The test for sample < 4 also keeps the array index in
                    // range. A grey sample is compared as stored, before any scaling, so the
                    // result is 0 or 255 at every depth.
                    expected = kind.colourType == PNG_COLOR_TYPE_PALETTE
                                   ? (sample < 4 ? std::array<int, 4>{0, 100, 200, 255}[sample] : 255)
                                   : (sample == 0 ? 0 : 255);
                } else {
                    const std::vector<unsigned char> colour = pngtest::expectedPixel(kind, x, y);
                    // Adding 1 before dividing by 3 rounds to the nearest integer: a sum of 10
                    // gives 3, 11 gives 4 and 12 gives 4.
                    expected = colour.size() == 1 ? colour[0] : (colour[0] + colour[1] + colour[2] + 1) / 3;
                }
                ASSERT_EQ(image.getPixel(x, y)[0], expected / 255.0) << x << "," << y;
            }
    }
}

std::vector<Kind> allKinds() {
    std::vector<Kind> kinds;
    const struct {
        const char* name;
        int type;
        std::vector<int> depths;
    } types[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
        {"grey_alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
        {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
    };
    static std::vector<std::string> labels;  // the kinds point at these
    // Kind keeps a bare pointer into these strings, so they must outlive this function and must
    // not move. The loops add 30 labels (15 type and depth pairs, each with and without
    // interlacing); growing past the reserved 64 would reallocate and leave earlier pointers
    // dangling.
    labels.reserve(64);
    for (const auto& t : types)
        for (int depth : t.depths)
            for (bool interlaced : {false, true}) {
                // The label becomes part of the test's name, for example grey16_interlaced, so it
                // has to be unique and made of letters, digits and underscores.
                labels.push_back(std::string(t.name) + std::to_string(depth) + (interlaced ? "_interlaced" : ""));
                kinds.push_back(Kind{labels.back().c_str(), t.type, depth, interlaced});
            }
    // Transparency by tRNS is dropped like alpha.
    kinds.push_back(Kind{"palette4_transparent", PNG_COLOR_TYPE_PALETTE, 4, false, true});
    kinds.push_back(Kind{"grey8_transparent", PNG_COLOR_TYPE_GRAY, 8, true, true});
    kinds.push_back(Kind{"grey2_transparent", PNG_COLOR_TYPE_GRAY, 2, false, true});
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Table, PngKinds, testing::ValuesIn(allKinds()),
                         [](const testing::TestParamInfo<Kind>& info) { return std::string(info.param.label); });

// Replaces the CRC of the chunk that starts at offset at (its length field)
// by the right one, so a changed chunk is still well formed.
void fixCrc(std::string& file, std::size_t at) {
    const std::uint32_t length = bigEndian(file, at);
    // The CRC covers the type and the data but not the length field, so it starts at at + 4 and
    // runs over length + 4 bytes. For IHDR at offset 8 with length 13 that is bytes 12 to 28, and
    // the result goes to 29 to 32. Call it after the chunk's last change.
    const std::uint32_t crc = static_cast<std::uint32_t>(
        ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4));
    for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
}

TEST(PngRead, BrokenFilesAreRefusedWithLibpngsReason) {
    const std::string good = pngtest::makePng(Kind{"rgb", PNG_COLOR_TYPE_RGB, 8, true}, 13, 11);
    // Works on a copy, so the cases stay independent. Offset 16 is the width and 20 the height.
    // Without the corrected CRC the header would be refused for its checksum and the value under
    // test would not be what gets judged.
    const auto withIhdr = [&](std::size_t offset, std::uint32_t value) {
        std::string f = good;
        for (int i = 0; i < 4; ++i) f[offset + i] = static_cast<char>(value >> (24 - 8 * i));
        fixCrc(f, 8);
        return f;
    };
    std::string badCrc = good;
    // The end chunk takes the last 12 bytes and the CRC of the chunk before it another 4, which
    // puts this byte 4 before that CRC. The XOR changes it whatever its value was.
    badCrc[good.size() - 20] ^= 0x55;  // inside the image data
    // An ancillary chunk that claims 1.6 GB in a file of a few hundred
    // bytes: passed over, not read into memory, until the file ends.
    const std::string hugeChunk = good.substr(0, 33) + std::string("\x62\x62\x62\x62", 4) + "bsPL" + std::string(100, 'b');
    std::string badSignature = good;
    badSignature[1] = 'Q';
    const struct {
        const char* label;
        std::string bytes;
        std::string reason;  // part of libpng's text, "" for any
    } cases[] = {
        {"empty", "", ""},
        {"signature_only", good.substr(0, 8), ""},
        {"cut_in_the_header", good.substr(0, 20), ""},
        {"cut_in_the_data", good.substr(0, good.size() / 2), ""},
        {"no_end_chunk", good.substr(0, good.size() - 12), ""},
        {"changed_data", badCrc, ""},
        {"not_a_png", badSignature, "Not a PNG file"},
        {"zero_width", withIhdr(16, 0), "IHDR"},
        {"over_the_size_cap", withIhdr(16, 0x7fffffffu), ""},
        {"more_rows_than_the_file_holds", withIhdr(20, 100000000u), ""},
        {"huge_ancillary_chunk", hugeChunk, "the file ends too early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts out valid, so the isValid check below shows that a failed read also invalidates
        // the image it was given.
        Image image(2, 2);
        std::string messages;
        EXPECT_EQ(readFrom(image, c.bytes, &messages), -1);
        EXPECT_FALSE(image.isValid());
        const std::string prefix = "Cannot read the PNG file: ";
        EXPECT_EQ(messages.substr(0, prefix.size()), prefix) << messages;
        EXPECT_GT(messages.size(), prefix.size() + 1) << messages;
        // The first newline must be the last character, which allows exactly one line. For empty
        // output both sides would wrap to the same value, so that case relies on the two checks
        // above.
        EXPECT_EQ(messages.find('\n'), messages.size() - 1) << "one line: " << messages;
        EXPECT_NE(messages.find(c.reason), std::string::npos) << messages;
    }
}

}  // namespace
