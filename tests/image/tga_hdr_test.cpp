// TGA and Radiance HDR files through Image::load: rows in their place, grey
// kept grey, HDR light clamped and encoded, and the refusals a header or a
// short file earns, each before anything is decoded where the header tells.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/capture.h"
#include "support/image_messages.h"
#include "support/temp_dir.h"

namespace {

void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A TGA header: no identification, no colour map.
std::string tgaHeader(int type, int width, int height, int depth, int descriptor = 0) {
    std::string h{0, 0, char(type), 0, 0, 0, 0, 0};
    put(h, 0, 2);
    put(h, 0, 2);
    put(h, static_cast<std::uint32_t>(width), 2);
    put(h, static_cast<std::uint32_t>(height), 2);
    h.push_back(static_cast<char>(depth));
    h.push_back(static_cast<char>(descriptor));
    return h;
}

// Blue, green, red bytes of a TGA pixel.
std::string bgr(int r, int g, int b) { return std::string{char(b), char(g), char(r)}; }

using P = Image::Pixel;
P rgb(int r, int g, int b) { return P{r / 255.0, g / 255.0, b / 255.0, 0}; }

TEST(TgaHdrLoad, PixelsComeOutInTheirPlaces) {
    const std::string red = bgr(255, 0, 0), green = bgr(0, 255, 0), blue = bgr(0, 0, 255), grey = bgr(9, 9, 9);
    const struct {
        const char* label;
        std::string file;
        int channels;
        std::vector<P> pixels;  // (0,0), (1,0), (0,1), (1,1): x, then y from the top
    } cases[] = {
        // Stored bottom row first unless the descriptor's bit 5 says top.
        {"tga_bottom_up", tgaHeader(2, 2, 2, 24) + blue + grey + red + green, 3,
         {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(9, 9, 9)}},
        {"tga_top_down", tgaHeader(2, 2, 2, 24, 0x20) + red + green + blue + grey, 3,
         {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(9, 9, 9)}},
        // A run of two blue pixels and a raw packet of two.
        {"tga_run_length", tgaHeader(10, 2, 2, 24, 0x20) + "\x81" + blue + std::string(1, '\x01') + red + green, 3,
         {rgb(0, 0, 255), rgb(0, 0, 255), rgb(255, 0, 0), rgb(0, 255, 0)}},
        {"tga_grey", tgaHeader(3, 2, 2, 8, 0x20) + std::string{char(10), char(20), char(30), char(40)}, 1,
         {P{10 / 255.0, 0, 0, 0}, P{20 / 255.0, 0, 0, 0}, P{30 / 255.0, 0, 0, 0}, P{40 / 255.0, 0, 0, 0}}},
        // RGBE: mantissas over 2^(136 - exponent); 1, 0.5, 0.25 and 2 are
        // (and 0.5, 0.25, 0.125) stored as the sRGB encoding of their values
        // clamped to [0, 1].
        {"hdr_flat", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n" + std::string("\x80\x40\x20\x81", 4) +
                         std::string("\x80\x80\x80\x82", 4) + std::string(4, '\0') + std::string("\x80\x40\x20\x80", 4),
         3, {rgb(255, 188, 137), rgb(255, 255, 255), rgb(0, 0, 0), rgb(188, 137, 99)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir.write("picture", c.file);
        Image image;
        CaptureStderr err;
        ASSERT_EQ(image.load(path.c_str()), 0) << err.text();
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(image.width(), 2);
        EXPECT_EQ(image.height(), 2);
        EXPECT_EQ(image.channels(), c.channels);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(image.getPixel(i % 2, i / 2), c.pixels[i]) << i;
    }
}

TEST(TgaHdrLoad, RefusalsNameTheirReason) {
    const std::string pixel = bgr(1, 2, 3);
    const struct {
        const char* label;
        std::string file;
        std::string message;  // before the line naming the file
    } cases[] = {
        {"more_than_a_picture_may_hold", tgaHeader(2, 65535, 65535, 24),
         "Cannot read the TGA file: its header gives 65535 x 65535 pixels, more than a picture may hold\n"},
        {"run_length_promising_more_than_the_file_holds", tgaHeader(10, 16000, 16000, 24) + "\x81" + pixel,
         "Cannot read the TGA file: the file ends before its 16000 x 16000 pixels do\n"},
        {"uncompressed_cut_short", tgaHeader(2, 2, 2, 24) + pixel + pixel + pixel,
         "Cannot read the TGA file: the file ends before its 2 x 2 pixels do\n"},
        {"run_length_cut_short", tgaHeader(10, 2, 2, 24) + "\x01" + pixel + pixel,
         "Cannot read the TGA file: the file ends before its 2 x 2 pixels do\n"},
        {"hdr_cut_short", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n" + std::string(12, '\x80'),
         "Cannot read the HDR file: the file ends before its 2 x 2 pixels do\n"},
        // Run-length encoded scanlines: a run cut short by the end of the
        // file, and a dump of length 0 with the file going on.
        {"hdr_runs_cut_short",
         "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n" + std::string("\x02\x02\x00\x08\x88\x64\x88\x32\x88\x19\x01", 11),
         "Cannot read the HDR file: the file ends, or a run has no length, before its 8 x 2 pixels do\n"},
        {"hdr_run_of_no_length",
         "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n" + std::string("\x02\x02\x00\x08\x00", 5) +
             std::string(64, '\x01'),
         "Cannot read the HDR file: the file ends, or a run has no length, before its 8 x 1 pixels do\n"},
        {"neither", "GIF89a\x01\x00\x01\x00", "Unknown filetype!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir.write("picture", c.file);
        Image image;
        CaptureStderr err;
        EXPECT_EQ(image.load(path.c_str()), -1);
        EXPECT_EQ(err.text(), c.message + notReadLine(path));
        EXPECT_FALSE(image.isValid());
    }
}

TEST(TgaHdrLoad, RunLengthEncodedHdrScanlines) {
    // One scanline of eight pixels: each channel one run of eight, but the
    // exponent a dump of eight values.
    std::string line = std::string("\x02\x02\x00\x08", 4) + "\x88\x80" + "\x88\x40" + "\x88\x20" + "\x08";
    for (int i = 0; i < 8; ++i) line.push_back(i % 2 == 0 ? '\x81' : '\x80');
    TempDir dir;
    const std::string path = dir.write("line.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n" + line);
    Image image;
    CaptureStderr err;
    ASSERT_EQ(image.load(path.c_str()), 0) << err.text();
    ASSERT_EQ(image.width(), 8);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(image.getPixel(x, 0), x % 2 == 0 ? rgb(255, 188, 137) : rgb(188, 137, 99)) << x;
}

TEST(TgaHdrLoad, OverTheLimitIsToldFromTheHeader) {
    TempDir dir;
    // 100 x 100 colour pixels need 30000 bytes; the file holds far fewer, so
    // only the header can have told.
    const std::string path = dir.write("big.tga", tgaHeader(10, 100, 100, 24) + std::string(200, '\x7f'));
    Image image;
    CaptureStderr err;
    EXPECT_EQ(image.load(path.c_str(), 29999), Image::kOverLimit);
    EXPECT_EQ(err.text(), "");
}

}  // namespace
