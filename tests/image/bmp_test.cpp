// BMP files: the bytes the writer produces, what the reader accepts and
// refuses with which message, and saving with its cleanup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

const std::string kFormatMessage = "Something is wrong with the image or it is not in a format we can read.";

void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The fields of a BMP file the tests build by hand. The palette goes right
// behind the information header; the rows at rowsOffset (0: right behind the
// palette).
struct BmpSpec {
    std::string signature_{"BM"};
    std::uint32_t headerSize_{40};
    std::int32_t width_{1};
    std::int32_t height_{1};
    std::uint16_t planes_{1};
    std::uint16_t bitsPerPixel_{24};
    std::uint32_t compression_{0};
    std::uint32_t coloursUsed_{0};
    std::uint32_t rowsOffset_{0};
    std::string palette_;
    std::string rows_;
    std::size_t cutAt_{0};  // when not 0, the file is cut to this length

    BmpSpec& signature(const std::string& v) {
        signature_ = v;
        return *this;
    }
    BmpSpec& headerSize(std::uint32_t v) {
        headerSize_ = v;
        return *this;
    }
    BmpSpec& width(std::int32_t v) {
        width_ = v;
        return *this;
    }
    BmpSpec& height(std::int32_t v) {
        height_ = v;
        return *this;
    }
    BmpSpec& planes(std::uint16_t v) {
        planes_ = v;
        return *this;
    }
    BmpSpec& bitsPerPixel(std::uint16_t v) {
        bitsPerPixel_ = v;
        return *this;
    }
    BmpSpec& compression(std::uint32_t v) {
        compression_ = v;
        return *this;
    }
    BmpSpec& coloursUsed(std::uint32_t v) {
        coloursUsed_ = v;
        return *this;
    }
    BmpSpec& rowsOffset(std::uint32_t v) {
        rowsOffset_ = v;
        return *this;
    }
    BmpSpec& palette(const std::string& v) {
        palette_ = v;
        return *this;
    }
    BmpSpec& rows(const std::string& v) {
        rows_ = v;
        return *this;
    }
    BmpSpec& cutAt(std::size_t v) {
        cutAt_ = v;
        return *this;
    }
};

std::string makeBmp(const BmpSpec& b) {
    std::string info;
    put(info, b.headerSize_, 4);
    put(info, static_cast<std::uint32_t>(b.width_), 4);
    put(info, static_cast<std::uint32_t>(b.height_), 4);
    put(info, b.planes_, 2);
    put(info, b.bitsPerPixel_, 2);
    put(info, b.compression_, 4);
    put(info, static_cast<std::uint32_t>(b.rows_.size()), 4);
    put(info, 2925, 4);
    put(info, 2925, 4);
    put(info, b.coloursUsed_, 4);
    put(info, 0, 4);
    info.resize(b.headerSize_ < 40 ? 40 : b.headerSize_, '\0');
    const std::uint32_t offset =
        b.rowsOffset_ ? b.rowsOffset_ : static_cast<std::uint32_t>(14 + info.size() + b.palette_.size());
    std::string file = b.signature_;
    put(file, static_cast<std::uint32_t>(offset + b.rows_.size()), 4);
    put(file, 0, 4);
    put(file, offset, 4);
    file += info + b.palette_;
    if (file.size() < offset) file.resize(offset, '\0');
    file += b.rows_;
    if (b.cutAt_ != 0) file.resize(b.cutAt_);
    return file;
}

std::string greyPalette(int entries) {
    std::string p;
    for (int i = 0; i < entries; ++i) p += std::string{char(i), char(i), char(i), 0};
    return p;
}

std::string written(const Image& image) {
    std::ostringstream out(std::ios::binary);
    EXPECT_EQ(image.writeBMP(out), 0);
    return out.str();
}

int readFrom(Image& image, const std::string& bytes, std::string* messages = nullptr) {
    CaptureStderr err;
    std::istringstream in(bytes, std::ios::binary);
    const int result = image.readBMP(in);
    if (messages) *messages = err.text();
    return result;
}

void set(Image& image, int x, int y, double r, double g, double b) {
    const double rgb[3] = {r, g, b};
    image.setPixel(x, y, rgb);
}

std::string header(std::uint32_t fileSize, std::uint32_t offset, std::int32_t width, std::int32_t height,
                   std::uint16_t bits, std::uint32_t imageSize, std::uint32_t coloursUsed) {
    std::string h = "BM";
    put(h, fileSize, 4);
    put(h, 0, 4);
    put(h, offset, 4);
    put(h, 40, 4);
    put(h, static_cast<std::uint32_t>(width), 4);
    put(h, static_cast<std::uint32_t>(height), 4);
    put(h, 1, 2);
    put(h, bits, 2);
    put(h, 0, 4);
    put(h, imageSize, 4);
    put(h, 2925, 4);
    put(h, 2925, 4);
    put(h, coloursUsed, 4);
    put(h, 0, 4);
    return h;
}

TEST(BmpWrite, ColourImageBytes) {
    Image image(3, 2);
    set(image, 0, 0, 1.0, 0.0, 0.0);  // top left red
    set(image, 2, 0, 0.0, 0.0, 1.0);  // top right blue
    set(image, 1, 1, 0.2, 0.4, 0.6);  // bottom middle
    const std::string expected = header(78, 54, 3, 2, 24, 24, 0) +
                                 // bottom row first, blue green red, 3 pad bytes
                                 std::string{0, 0, 0, char(153), char(102), char(51), 0, 0, 0, 0, 0, 0} +
                                 std::string{0, 0, char(255), 0, 0, 0, char(255), 0, 0, 0, 0, 0};
    EXPECT_EQ(written(image), expected);
}

TEST(BmpWrite, GreyImageBytesAndRoundTrip) {
    // The only way to a one-channel image is an 8-bit file.
    const std::string pixels{char(0), char(64), char(128), char(255)};
    Image image(1, 1);
    ASSERT_EQ(readFrom(image, makeBmp(BmpSpec().width(4).bitsPerPixel(8).palette(greyPalette(256)).rows(pixels))), 0);
    ASSERT_EQ(image.channels(), 1);
    std::string palette;
    for (int i = 0; i < 256; ++i) palette += std::string(4, char(i));
    EXPECT_EQ(written(image),
              header(1082, 1078, 4, 1, 8, 4, 256) + palette + pixels);
}

TEST(BmpRoundTrip, EveryByteComesBackInItsRow) {
    for (const auto& size : {std::pair{1, 3}, std::pair{2, 2}, std::pair{5, 3}, std::pair{4, 1}}) {
        Image image(size.first, size.second);
        for (std::size_t i = 0; i < image.byteCount(); ++i) image.data()[i] = static_cast<unsigned char>(i * 37 + 11);
        const std::string bytes = written(image);
        const std::size_t rowSize = (size.first * 3 + 3) / 4 * 4;
        ASSERT_EQ(bytes.size(), 54 + rowSize * size.second);
        // The last row of the file is the top row of the image.
        EXPECT_EQ(static_cast<unsigned char>(bytes[54 + rowSize * (size.second - 1) + 2]),
                  image.data()[(size.second - 1) * size.first * 3]);
        Image back(1, 1);
        ASSERT_EQ(readFrom(back, bytes), 0);
        ASSERT_EQ(back.width(), size.first);
        ASSERT_EQ(back.height(), size.second);
        ASSERT_EQ(back.channels(), 3);
        EXPECT_TRUE(std::equal(image.data(), image.data() + image.byteCount(), back.data()));
    }
}

TEST(BmpRead, PaddedRowsOfAOnePixelWideImage) {
    Image image(1, 1);
    // Two rows of 3 pixel bytes and one pad byte (the pad is not a pixel).
    const std::string rows{char(1), char(2), char(3), char(99), char(4), char(5), char(6), char(99)};
    ASSERT_EQ(readFrom(image, makeBmp(BmpSpec().width(1).height(2).rows(rows))), 0);
    EXPECT_EQ(image.getPixel(0, 1), (Image::Pixel{3 / 255.0, 2 / 255.0, 1 / 255.0, 0}));
    EXPECT_EQ(image.getPixel(0, 0), (Image::Pixel{6 / 255.0, 5 / 255.0, 4 / 255.0, 0}));
}

TEST(BmpRead, LargerHeadersPlaceRowsByOffsetAndThePaletteBehindTheHeader) {
    // 24-bit: rows located by the offset field, well past the header.
    Image colour(1, 1);
    ASSERT_EQ(readFrom(colour, makeBmp(BmpSpec().headerSize(124).rowsOffset(300).rows(std::string{1, 2, 3, 0}))), 0);
    EXPECT_EQ(colour.getPixel(0, 0), (Image::Pixel{3 / 255.0, 2 / 255.0, 1 / 255.0, 0}));

    // 8-bit: the palette starts at 14 + 124; an inverted ramp shows it is used.
    std::string palette;
    for (int i = 0; i < 256; ++i) palette += std::string{char(255 - i), char(255 - i), char(255 - i), 0};
    Image grey(1, 1);
    std::string messages;
    ASSERT_EQ(readFrom(grey,
                       makeBmp(BmpSpec().headerSize(124).width(2).bitsPerPixel(8).palette(palette).rows(
                           std::string{char(0), char(200), 0, 0})),
                       &messages),
              0);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(grey.getPixel(0, 0), (Image::Pixel{1.0, 0, 0, 0}));
    EXPECT_EQ(grey.getPixel(1, 0), (Image::Pixel{55 / 255.0, 0, 0, 0}));
}

TEST(BmpRead, ShortPaletteOfAFewEntries) {
    // A two-entry palette (colours used 2) followed at once by tiny rows.
    const std::string palette = std::string{0, 0, 0, 0} + std::string{char(200), char(200), char(200), 0};
    Image image(1, 1);
    std::string messages;
    ASSERT_EQ(
        readFrom(
            image,
            makeBmp(BmpSpec().width(2).bitsPerPixel(8).coloursUsed(2).palette(palette).rows(std::string{1, 0, 0, 0})),
            &messages),
        0);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(image.getPixel(0, 0), (Image::Pixel{200 / 255.0, 0, 0, 0}));
    EXPECT_EQ(image.getPixel(1, 0), (Image::Pixel{0, 0, 0, 0}));
}

TEST(BmpRead, ColourPaletteWarnsOnceAndLoadsRedBytes) {
    std::string palette;
    for (int i = 0; i < 256; ++i) palette += std::string{char(i / 2), char(i / 3), char(i), 0};
    Image image(1, 1);
    std::string messages;
    ASSERT_EQ(readFrom(image,
                       makeBmp(BmpSpec().width(3).bitsPerPixel(8).palette(palette).rows(
                           std::string{char(10), char(100), char(250), 0})),
                       &messages),
              0);
    EXPECT_EQ(messages, "Warning:  Color indexing is not supported except to handle one channel images.\n");
    EXPECT_EQ(image.channels(), 1);
    EXPECT_EQ(image.getPixel(2, 0), (Image::Pixel{250 / 255.0, 0, 0, 0}));
}

struct Refusal {
    const char* label;
    BmpSpec layout;
    std::string message;
};

class BmpRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(BmpRefusal, PrintsItsMessageAndLeavesTheImageInvalid) {
    Image image(2, 2);
    std::string messages;
    EXPECT_EQ(readFrom(image, makeBmp(GetParam().layout), &messages), -1);
    EXPECT_EQ(messages, GetParam().message);
    EXPECT_FALSE(image.isValid());
}

const std::string kRow{1, 2, 3, 0};

INSTANTIATE_TEST_SUITE_P(
    Table, BmpRefusal,
    testing::Values(
        Refusal{"swapped_signature", BmpSpec().signature("MB").rows(kRow), "This file is not in BMP format.\n"},
        Refusal{"compressed", BmpSpec().bitsPerPixel(8).compression(1).rows(kRow),
                "We cannot handle compressed BMP files.\n"},
        Refusal{"top_down", BmpSpec().height(-1).rows(kRow), kFormatMessage},
        Refusal{"zero_width", BmpSpec().width(0).rows(kRow), kFormatMessage},
        Refusal{"two_planes", BmpSpec().planes(2).rows(kRow), kFormatMessage},
        Refusal{"sixteen_bits", BmpSpec().bitsPerPixel(16).rows(kRow), kFormatMessage},
        Refusal{"core_header", BmpSpec().headerSize(12).rows(kRow), kFormatMessage},
        Refusal{"more_pixels_than_the_file_has", BmpSpec().width(100000).height(100000).rows(kRow), kFormatMessage},
        Refusal{"largest_dimensions", BmpSpec().width(0x7fffffff).height(0x7fffffff).rows(kRow), kFormatMessage},
        Refusal{"short_colour_rows", BmpSpec().width(2).height(3).rows(std::string(12, 'x')),
                "unknown stream error0!\n"},
        Refusal{"short_grey_rows",
                BmpSpec().width(5).height(3).bitsPerPixel(8).palette(greyPalette(256)).rows(std::string(10, 'x')),
                "unknown stream error!\n"},
        Refusal{"rows_past_the_end", BmpSpec().rowsOffset(5000).rows(kRow).cutAt(100), "unknown stream error0!\n"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

TEST(BmpLoad, FileLevelMessages) {
    TempDir dir;
    Image image(1, 1);
    {
        CaptureStderr err;
        EXPECT_EQ(image.load(dir.file("missing.bmp").c_str()), -1);
        EXPECT_EQ(err.text(), "Couldn't open file " + dir.file("missing.bmp") + "\n");
    }
    for (const std::string& bytes : {std::string("GIF89a"), std::string("B"), std::string()}) {
        CaptureStderr err;
        EXPECT_EQ(image.load(dir.write("other.bmp", bytes).c_str()), -1);
        EXPECT_EQ(err.text(), "Unknown filetype!\n");
    }
    {
        CaptureStderr err;
        EXPECT_EQ(image.load(dir.write("mb.bmp", makeBmp(BmpSpec().signature("MB").rows(kRow))).c_str()), -1);
        EXPECT_EQ(err.text(), "This file is not in BMP format.\n");
    }
}

TEST(BmpLoad, FilesWrittenByACommonImageTool) {
    // 24-bit with a 124-byte header: blue top-left, green bottom-right, red
    // elsewhere.
    const Image colour(QV_SOURCE_DIR "/tests/image/fixtures/rgb24_v5_3x2.bmp");
    ASSERT_TRUE(colour.isValid());
    EXPECT_EQ(colour.channels(), 3);
    EXPECT_EQ(colour.getPixel(0, 0), (Image::Pixel{0, 0, 1, 0}));
    EXPECT_EQ(colour.getPixel(1, 0), (Image::Pixel{1, 0, 0, 0}));
    EXPECT_EQ(colour.getPixel(2, 1), (Image::Pixel{0, 1, 0, 0}));

    // 8-bit grey with a 124-byte header: a vertical ramp, white at the top,
    // whose palette levels are not the indices.
    const std::string path = QV_SOURCE_DIR "/tests/image/fixtures/grey8_v5_2x20.bmp";
    const std::string bytes = readFileBytes(path);
    CaptureStderr err;
    const Image grey(path.c_str());
    EXPECT_EQ(err.text(), "");
    ASSERT_TRUE(grey.isValid());
    EXPECT_EQ(grey.channels(), 1);
    EXPECT_EQ(grey.width(), 2);
    EXPECT_EQ(grey.height(), 20);
    EXPECT_EQ(grey.getPixel(1, 0), (Image::Pixel{1, 0, 0, 0}));
    EXPECT_EQ(grey.getPixel(0, 19), (Image::Pixel{0, 0, 0, 0}));
    const int rowsOffset = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    for (int y = 0; y < 20; ++y) {
        const int index = static_cast<unsigned char>(bytes[rowsOffset + 4 * (19 - y)]);
        const int level = static_cast<unsigned char>(bytes[14 + 124 + 4 * index + 2]);
        EXPECT_EQ(grey.getPixel(0, y)[0], level / 255.0) << y;
    }
}

TEST(BmpSave, WritesOnlyPathsEndingInBmp) {
    TempDir dir;
    Image image(2, 2);
    for (const char* name : {"out.BMP", "out.bmp.png", "bmp", "out.bm"}) {
        CaptureStderr err;
        EXPECT_EQ(image.save(dir.file(name).c_str()), -1) << name;
        EXPECT_EQ(err.text(), "");
        EXPECT_FALSE(std::filesystem::exists(dir.file(name)));
    }
    CaptureStderr err;
    const std::string path = dir.file("out.bmp");
    EXPECT_EQ(image.save(path.c_str()), 0);
    EXPECT_EQ(err.text(), "Writing BMP " + path + "\n");
    EXPECT_EQ(readFileBytes(path), written(image));
}

TEST(BmpSave, FailuresLeaveNoFileBehind) {
    TempDir dir;
    {
        // An invalid image replaces an existing file and then removes it.
        const std::string path = dir.write("old.bmp", "old contents");
        CaptureStderr err;
        const Image invalid("/nonexistent.bmp");
        EXPECT_EQ(invalid.save(path.c_str()), -1);
        EXPECT_EQ(err.text(), "Couldn't open file /nonexistent.bmp\nWriting BMP " + path + "\nInvalid image\n");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        const std::string path = dir.file("no/such/dir/out.bmp");
        const Image image(1, 1);
        CaptureStderr err;
        EXPECT_EQ(image.save(path.c_str()), -1);
        EXPECT_EQ(err.text(), "Writing BMP " + path + "\n");
    }
    if (std::filesystem::exists("/dev/full")) {
        // A device that refuses every write: the partial file (here a link to
        // it) is removed.
        const std::string path = dir.file("full.bmp");
        ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
        const Image image(4, 4);
        CaptureStderr err;
        EXPECT_EQ(image.save(path.c_str()), -1);
        EXPECT_EQ(err.text(), "Writing BMP " + path + "\nunknown stream error\n");
        EXPECT_FALSE(std::filesystem::is_symlink(path));
    }
}

}  // namespace
