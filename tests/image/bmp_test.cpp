// BMP files: the bytes the writer produces, what the reader accepts and
// refuses with which message, and saving with its cleanup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "support/image_messages.h"

namespace {

const std::string kFormatMessage = "Something is wrong with the image or it is not in a format we can read.\n";

// Appends the low bytes of v, lowest first: put(s, 1078, 4) adds 0x36 0x04 0 0, since 1078 is
// 0x436. The count must not exceed 4, because a shift by 32 or more is undefined for this type.
void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The fields of a BMP file the tests build by hand. The palette goes right
// behind the information header; the rows at rowsOffset (0: right behind the
// palette).
struct BmpSpec {
    // The defaults describe an uncompressed 24-bit picture of one pixel, so a test names only the
    // fields it is about. The rows start empty and have to be supplied by any test that expects a
    // successful read.
    std::string signature_{"BM"};
    // This is the value written in the size field. Below 40 the field alone changes, as makeBmp
    // still lays out 40 bytes.
    std::uint32_t headerSize_{40};
    std::int32_t width_{1};
    // A negative value marks a file whose first row is the top one.
    std::int32_t height_{1};
    std::uint16_t planes_{1};
    std::uint16_t bitsPerPixel_{24};
    std::uint32_t compression_{0};
    // 0 stands for the full palette of the bit depth, 256 entries at 8 bits and 2 at 1 bit.
    std::uint32_t coloursUsed_{0};
    std::uint32_t rowsOffset_{0};
    std::string palette_;
    std::string rows_;
    std::size_t cutAt_{0};  // when not 0, the file is cut to this length

    // Every setter returns the object itself so that calls can be chained on a temporary. The
    // reference is good until the end of the full expression, which is enough for makeBmp to read
    // it or for a Refusal to copy it.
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

// Builds the information header first, because the offset of the rows, which the file header
// needs, depends on its final size. Nothing is checked for consistency, so a spec can describe a
// broken file.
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
    // A larger header is filled up with zeros, 84 of them for a size of 124. Any colour masks in
    // that part therefore stay zero until a test writes them, which the empty mask case relies on.
    info.resize(b.headerSize_ < 40 ? 40 : b.headerSize_, '\0');
    // With a 40-byte header and 256 palette entries this gives 14 + 40 + 1024 = 1078.
    const std::uint32_t offset =
        b.rowsOffset_ ? b.rowsOffset_ : static_cast<std::uint32_t>(14 + info.size() + b.palette_.size());
    std::string file = b.signature_;
    // The length is that of the uncut file, so a file shortened below still claims its full size.
    put(file, static_cast<std::uint32_t>(offset + b.rows_.size()), 4);
    put(file, 0, 4);
    put(file, offset, 4);
    file += info + b.palette_;
    // The gap up to a distant offset is filled with zeros. The file is never shortened here, so an
    // offset that lies inside the header or palette would not match where the rows really start.
    if (file.size() < offset) file.resize(offset, '\0');
    file += b.rows_;
    // The cut comes last so that it can fall anywhere, even before the rows that the offset field
    // points to.
    if (b.cutAt_ != 0) file.resize(b.cutAt_);
    return file;
}

// Entry i is the grey level i, stored as blue, green, red and a zero byte. Up to 256 entries make
// sense; beyond that the byte values start over.
std::string greyPalette(int entries) {
    std::string p;
    for (int i = 0; i < entries; ++i) p += std::string{char(i), char(i), char(i), 0};
    return p;
}

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. After a
// failed write the caller goes on with whatever bytes were produced.
std::string written(const Image& image) {
    std::ostringstream out(std::ios::binary);
    EXPECT_EQ(image.writeBMP(out), 0);
    return out.str();
}

// Returns the reader's result so that callers can wrap the call in an ASSERT of their own.
// Whatever is printed is captured in any case, and is dropped when messages is null.
int readFrom(Image& image, const std::string& bytes, std::string* messages = nullptr,
             Image::PaletteUse use = Image::PaletteUse::RedWithWarning) {
    // The capture has to exist before the read, and its text is taken while it is still active.
    CaptureStderr err;
    std::istringstream in(bytes, std::ios::binary);
    const int result = image.readBMP(in, use);
    if (messages) *messages = err.text();
    return result;
}

// Row 0 is the top of the picture and the channels run from 0 to 1, so 0.2 is expected to come out
// as the byte 51.
void set(Image& image, int x, int y, double r, double g, double b) {
    const double rgb[3] = {r, g, b};
    image.setPixel(x, y, rgb);
}

// The 54 bytes the writer is expected to produce, kept apart from makeBmp, which builds input for
// the reader. One plane and no compression are fixed; a caller works out the sizes itself.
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
    // Three pixels take 9 bytes, padded to 12, so two rows make 24 and the file 54 + 24 = 78. The
    // pixel (0.2, 0.4, 0.6) is stored as 153, 102, 51.
    const std::string expected = header(78, 54, 3, 2, 24, 24, 0) +
                                 // bottom row first, blue green red, 3 pad bytes
                                 std::string{0, 0, 0, char(153), char(102), char(51), 0, 0, 0, 0, 0, 0} +
                                 std::string{0, 0, char(255), 0, 0, 0, char(255), 0, 0, 0, 0, 0};
    EXPECT_EQ(written(image), expected);
}

TEST(BmpWrite, GreyImageBytesAndRoundTrip) {
    // The only way to a one-channel image is an 8-bit file.
    const std::string pixels{char(0), char(64), char(128), char(255)};
    // Starts as a 1 x 1 picture, so the size and the channel count must both come from the file.
    // Four pixels fill a row exactly and no padding is involved.
    Image image(1, 1);
    ASSERT_EQ(readFrom(image, makeBmp(BmpSpec().width(4).bitsPerPixel(8).palette(greyPalette(256)).rows(pixels))), 0);
    ASSERT_EQ(image.channels(), 1);
    std::string palette;
    // The writer repeats the level in the fourth byte of an entry, where greyPalette puts a zero,
    // so the expected palette is built separately. It takes 1024 bytes: the rows start at 1078 and
    // the file ends at 1082.
    for (int i = 0; i < 256; ++i) palette += std::string(4, char(i));
    EXPECT_EQ(written(image),
              header(1082, 1078, 4, 1, 8, 4, 256) + palette + pixels);
}

TEST(BmpRoundTrip, EveryByteComesBackInItsRow) {
    // The last two are written in several runs of rows, the last run short.
    for (const auto& size :
         {std::pair{1, 3}, std::pair{2, 2}, std::pair{5, 3}, std::pair{4, 1}, std::pair{1001, 300}, std::pair{30001, 5}}) {
        Image image(size.first, size.second);
        // 37 is odd, so any 256 consecutive bytes are all different, and a byte that moves by a
        // pixel or a row is noticed.
        for (std::size_t i = 0; i < image.byteCount(); ++i) image.data()[i] = static_cast<unsigned char>(i * 37 + 11);
        const std::string bytes = written(image);
        // Rounds the row up to a multiple of 4: a width of 5 gives 15 bytes and a row of 16, a
        // width of 4 gives 12 and no padding.
        const std::size_t rowSize = (size.first * 3 + 3) / 4 * 4;
        ASSERT_EQ(bytes.size(), 54 + rowSize * size.second);
        // The last row of the file is the top row of the image.
        EXPECT_EQ(static_cast<unsigned char>(bytes[54 + rowSize * (size.second - 1) + 2]),
                  image.data()[(size.second - 1) * size.first * 3]);
        // Every row's pad bytes are zero.
        for (int r = 0; r < size.second; ++r)
            for (std::size_t b = size.first * 3; b < rowSize; ++b) ASSERT_EQ(bytes[54 + rowSize * r + b], 0);
        Image back(1, 1);
        ASSERT_EQ(readFrom(back, bytes), 0);
        // The sizes are asserted and not merely expected, because the comparison below reads
        // image.byteCount() bytes from back and would run past the end of a smaller picture.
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
    // A reader that ignored the padding would start the second row at the first 99 and return the
    // wrong colours for the upper pixel.
    ASSERT_EQ(readFrom(image, makeBmp(BmpSpec().width(1).height(2).rows(rows))), 0);
    // The first row of the file is the bottom one, hence y = 1, and its bytes 1, 2, 3 come back as
    // red 3, green 2, blue 1. The fourth component of a three-channel pixel is 0.
    EXPECT_EQ(image.getPixel(0, 1), (Image::Pixel{3 / 255.0, 2 / 255.0, 1 / 255.0, 0}));
    EXPECT_EQ(image.getPixel(0, 0), (Image::Pixel{6 / 255.0, 5 / 255.0, 4 / 255.0, 0}));
}

TEST(BmpRead, LargerHeadersPlaceRowsByOffsetAndThePaletteBehindTheHeader) {
    // 24-bit: rows located by the offset field, well past the header.
    Image colour(1, 1);
    // The header ends at 14 + 124 = 138 and zeros fill the space up to 300, so rows taken from
    // right behind the header would give a black pixel.
    ASSERT_EQ(readFrom(colour, makeBmp(BmpSpec().headerSize(124).rowsOffset(300).rows(std::string{1, 2, 3, 0}))), 0);
    EXPECT_EQ(colour.getPixel(0, 0), (Image::Pixel{3 / 255.0, 2 / 255.0, 1 / 255.0, 0}));

    // 8-bit: the palette starts at 14 + 124; an inverted ramp shows it is used.
    std::string palette;
    // Entry i holds 255 - i, so index 0 must read as 255 and index 200 as 55. Taking the indices
    // themselves as levels would give 0 and 200.
    for (int i = 0; i < 256; ++i) palette += std::string{char(255 - i), char(255 - i), char(255 - i), 0};
    Image grey(1, 1);
    std::string messages;
    ASSERT_EQ(readFrom(grey,
                       makeBmp(BmpSpec().headerSize(124).width(2).bitsPerPixel(8).palette(palette).rows(
                           std::string{char(0), char(200), 0, 0})),
                       &messages),
              0);
    // A palette of greys loads without the warning about colour indexing, even if it is not the
    // identity ramp.
    EXPECT_EQ(messages, "");
    EXPECT_EQ(grey.getPixel(0, 0), (Image::Pixel{1.0, 0, 0, 0}));
    EXPECT_EQ(grey.getPixel(1, 0), (Image::Pixel{55 / 255.0, 0, 0, 0}));
}

TEST(BmpRead, ShortPaletteOfAFewEntries) {
    // A two-entry palette (colours used 2) followed at once by tiny rows.
    const std::string palette = std::string{0, 0, 0, 0} + std::string{char(200), char(200), char(200), 0};
    Image image(1, 1);
    std::string messages;
    // Two entries take 8 bytes, so the rows start at 54 + 8 = 62. Reading a full palette of 1024
    // bytes would run over the rows and past the end of this 66-byte file.
    ASSERT_EQ(
        readFrom(
            image,
            makeBmp(BmpSpec().width(2).bitsPerPixel(8).coloursUsed(2).palette(palette).rows(std::string{1, 0, 0, 0})),
            &messages),
        0);
    EXPECT_EQ(messages, "");
    // Index 1 selects the level 200 and index 0 the level 0, so the stored indices are looked up
    // and not used directly.
    EXPECT_EQ(image.getPixel(0, 0), (Image::Pixel{200 / 255.0, 0, 0, 0}));
    EXPECT_EQ(image.getPixel(1, 0), (Image::Pixel{0, 0, 0, 0}));
}

TEST(BmpRead, ColourPaletteWarnsOnceAndLoadsRedBytes) {
    std::string palette;
    // Red equals the index while blue is half and green a third of it, so the value loaded shows
    // which of the three bytes was taken.
    for (int i = 0; i < 256; ++i) palette += std::string{char(i / 2), char(i / 3), char(i), 0};
    Image image(1, 1);
    std::string messages;
    ASSERT_EQ(readFrom(image,
                       makeBmp(BmpSpec().width(3).bitsPerPixel(8).palette(palette).rows(
                           std::string{char(10), char(100), char(250), 0})),
                       &messages),
              0);
    // The warning is expected once for the file, although all three pixels refer to coloured
    // entries.
    EXPECT_EQ(messages, "Warning:  Color indexing is not supported except to handle one channel images.\n");
    EXPECT_EQ(image.channels(), 1);
    EXPECT_EQ(image.getPixel(2, 0), (Image::Pixel{250 / 255.0, 0, 0, 0}));
}

TEST(BmpRead, EightBitPalettesAsEachUseAsksForThem) {
    // Entries 10 and 250 stand in colours; the file lists only 251 entries,
    // so 251 onwards stay the grey ramp. The grey palette is not the
    // identity ramp.
    std::string colour;
    std::string grey;
    // Entries 0 to 250 are listed. Index 253 in the rows lies past them and must yield the level
    // 253 under both palettes.
    for (int i = 0; i < 251; ++i) {
        colour += std::string{char(i / 3), char(i / 2), char(i), 0};
        grey += std::string{char(255 - i), char(255 - i), char(255 - i), 0};
    }
    const std::string rows{char(10), char(250), char(253), 0};
    using Use = Image::PaletteUse;
    const std::string kWarning = "Warning:  Color indexing is not supported except to handle one channel images.\n";
    const struct {
        const char* label;
        // A reference to one of the two strings above, which outlive the table.
        const std::string& palette;
        Use use;
        // Three channels are expected only when the palette has colours and the caller asks for
        // them; a grey palette gives one channel even then.
        int channels;
        std::vector<Image::Pixel> pixels;  // x = 0, 1, 2
        // Compared with paletteHadColours(), which is true for a coloured palette even when the
        // colours were kept and nothing was lost.
        bool reduced;  // the palette had colours
        std::string messages;
    } cases[] = {
        {"colour_as_colours", colour, Use::Colours, 3,
         {{10 / 255.0, 5 / 255.0, 3 / 255.0, 0}, {250 / 255.0, 125 / 255.0, 83 / 255.0, 0},
          {253 / 255.0, 253 / 255.0, 253 / 255.0, 0}},
         true, ""},
        {"colour_as_red_with_warning", colour, Use::RedWithWarning, 1,
         {{10 / 255.0, 0, 0, 0}, {250 / 255.0, 0, 0, 0}, {253 / 255.0, 0, 0, 0}}, true, kWarning},
        {"colour_as_red_quietly", colour, Use::RedQuietly, 1,
         {{10 / 255.0, 0, 0, 0}, {250 / 255.0, 0, 0, 0}, {253 / 255.0, 0, 0, 0}}, true, ""},
        {"grey_as_colours_stays_grey", grey, Use::Colours, 1,
         {{245 / 255.0, 0, 0, 0}, {5 / 255.0, 0, 0, 0}, {253 / 255.0, 0, 0, 0}}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts from a default-constructed image, so reading must not depend on an earlier size.
        Image image;
        std::string messages;
        ASSERT_EQ(readFrom(image,
                           makeBmp(BmpSpec().width(3).bitsPerPixel(8).coloursUsed(251).palette(c.palette).rows(rows)),
                           &messages, c.use),
                  0);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(image.channels(), c.channels);
        EXPECT_EQ(image.paletteHadColours(), c.reduced);
        // For the coloured palette, index 250 gives red 250, green 250 / 2 = 125 and blue 250 / 3
        // = 83, rounded down. In one-channel results only the first component is filled.
        for (int x = 0; x < 3; ++x) EXPECT_EQ(image.getPixel(x, 0), c.pixels[x]) << x;
    }
}

struct Refusal {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores,
    // and no two entries may share one.
    const char* label;
    BmpSpec layout;
    std::string message;
};

class BmpRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(BmpRefusal, PrintsItsMessageAndLeavesTheImageInvalid) {
    // The picture has a size before the read, so the last check shows that a refused file does not
    // leave the earlier picture in use.
    Image image(2, 2);
    std::string messages;
    EXPECT_EQ(readFrom(image, makeBmp(GetParam().layout), &messages), -1);
    EXPECT_EQ(messages, GetParam().message);
    EXPECT_FALSE(image.isValid());
}

// One complete row for the default 1 x 1 picture, three colour bytes and one of padding. With it,
// an entry that changes a single field is refused for that field and not for lack of data.
const std::string kRow{1, 2, 3, 0};

// Impossible headers get the format message, while rows that end early are a stream error, worded
// with a 0 for 24 and 32 bits and without it for 1 and 8 bits. For example, 40 pixels at 1 bit
// take 5 bytes, padded to 8, so three rows need 24 and the entry supplies 9. The most negative
// height is refused because its positive counterpart does not fit in 32 bits. The short palette
// has 6 bytes between the header's end at 54 and the cut at 60, where 16 entries need 64.
INSTANTIATE_TEST_SUITE_P(
    Table, BmpRefusal,
    testing::Values(
        Refusal{"swapped_signature", BmpSpec().signature("MB").rows(kRow), "This file is not in BMP format.\n"},
        Refusal{"rle8", BmpSpec().bitsPerPixel(8).compression(1).rows(kRow),
                "We cannot handle RLE-compressed BMP files.\n"},
        Refusal{"rle4", BmpSpec().bitsPerPixel(4).compression(2).rows(kRow),
                "We cannot handle RLE-compressed BMP files.\n"},
        Refusal{"jpeg_inside", BmpSpec().compression(4).rows(kRow), "We cannot handle compressed BMP files.\n"},
        Refusal{"bitfields_at_24_bits", BmpSpec().compression(3).rows(kRow),
                "We cannot handle compressed BMP files.\n"},
        Refusal{"most_negative_height", BmpSpec().height(std::int32_t(0x80000000u)).rows(kRow), kFormatMessage},
        Refusal{"empty_bitfield_mask",
                BmpSpec().bitsPerPixel(32).compression(3).headerSize(56).rows(std::string(4, 'x')), kFormatMessage},
        Refusal{"short_four_bit_palette", BmpSpec().bitsPerPixel(4).rowsOffset(60).rows(kRow).cutAt(60),
                kFormatMessage},
        Refusal{"two_bits", BmpSpec().bitsPerPixel(2).rows(kRow), kFormatMessage},
        Refusal{"short_32_bit_rows", BmpSpec().width(2).height(2).bitsPerPixel(32).rows(std::string(12, 'x')),
                "unknown stream error0!\n"},
        Refusal{"short_one_bit_rows",
                BmpSpec().width(40).height(3).bitsPerPixel(1).palette(greyPalette(2)).rows(std::string(9, 'x')),
                "unknown stream error!\n"},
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

// Through load(), every failure ends with the line that names the file, after the message of the
// step that failed.
TEST(BmpLoad, FileLevelMessages) {
    TempDir dir;
    Image image(1, 1);
    {
        CaptureStderr err;
        EXPECT_EQ(image.load(dir.file("missing.bmp").c_str()), -1);
        EXPECT_EQ(err.text(), "Couldn't open file " + dir.file("missing.bmp") + "\n" + notReadLine(dir.file("missing.bmp")));
    }
    // The last two inputs are too short to hold a two-byte signature and must be reported like any
    // other unknown type.
    for (const std::string& bytes : {std::string("GIF89a"), std::string("B"), std::string()}) {
        CaptureStderr err;
        EXPECT_EQ(image.load(dir.write("other.bmp", bytes).c_str()), -1);
        EXPECT_EQ(err.text(), "Unknown filetype!\n" + notReadLine(dir.file("other.bmp")));
    }
    {
        CaptureStderr err;
        // The swapped signature gets the BMP reader's own message and not the one for an unknown
        // file type.
        EXPECT_EQ(image.load(dir.write("mb.bmp", makeBmp(BmpSpec().signature("MB").rows(kRow))).c_str()), -1);
        EXPECT_EQ(err.text(), "This file is not in BMP format.\n" + notReadLine(dir.file("mb.bmp")));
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
    // Placed after the colour file has been loaded, so it covers the messages of the grey file
    // alone.
    CaptureStderr err;
    const Image grey(path.c_str());
    EXPECT_EQ(err.text(), "");
    ASSERT_TRUE(grey.isValid());
    EXPECT_EQ(grey.channels(), 1);
    EXPECT_EQ(grey.width(), 2);
    EXPECT_EQ(grey.height(), 20);
    EXPECT_EQ(grey.getPixel(1, 0), (Image::Pixel{1, 0, 0, 0}));
    EXPECT_EQ(grey.getPixel(0, 19), (Image::Pixel{0, 0, 0, 0}));
    // Takes the low two bytes of the offset field, low byte first, which is enough for an offset
    // below 65536. The casts keep a byte above 127 from turning negative where char is signed.
    const int rowsOffset = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    for (int y = 0; y < 20; ++y) {
        // Two one-byte pixels are padded to a row of 4, and the rows run from the bottom up: y = 0
        // is the file's row 19, at rowsOffset + 76.
        const int index = static_cast<unsigned char>(bytes[rowsOffset + 4 * (19 - y)]);
        // The palette starts behind the 14 + 124 header bytes with 4 bytes for each entry, and + 2
        // picks red. The expected level thus comes from the file itself and not from an assumed
        // ramp.
        const int level = static_cast<unsigned char>(bytes[14 + 124 + 4 * index + 2]);
        EXPECT_EQ(grey.getPixel(0, y)[0], level / 255.0) << y;
    }
}

// Pixels of a 32-bit file, little-endian.
std::string pixels32(std::initializer_list<std::uint32_t> values) {
    std::string s;
    // Low byte first, so 0xff102030 becomes the bytes 0x30, 0x20, 0x10, 0xff: blue, green, red and
    // the fourth byte.
    for (std::uint32_t v : values) put(s, v, 4);
    return s;
}

TEST(BmpRead, ThirtyTwoBitsWithTheDefaultMasksDropTheFourthByte) {
    Image image(1, 1);
    // Bottom row first: (blue, green, red, unused) bytes.
    const std::string rows = pixels32({0xff102030u, 0x00405060u, 0x80708090u, 0x11a0b0c0u});
    std::string messages;
    // The four fourth bytes all differ, one of them being 0, so a reader that used them as alpha
    // would change at least one of the colours.
    ASSERT_EQ(readFrom(image, makeBmp(BmpSpec().width(2).height(2).bitsPerPixel(32).rows(rows)), &messages), 0);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(image.channels(), 3);
    const auto rgb = [](int r, int g, int b) { return Image::Pixel{r / 255.0, g / 255.0, b / 255.0, 0}; };
    EXPECT_EQ(image.getPixel(0, 1), rgb(0x10, 0x20, 0x30));
    EXPECT_EQ(image.getPixel(1, 1), rgb(0x40, 0x50, 0x60));
    EXPECT_EQ(image.getPixel(0, 0), rgb(0x70, 0x80, 0x90));
    EXPECT_EQ(image.getPixel(1, 0), rgb(0xa0, 0xb0, 0xc0));
}

TEST(BmpRead, BitfieldMasksComeFromTheHeader) {
    // Packs the three masks in the order red, green, blue into the 12 bytes that replace part of
    // the file below.
    const auto masks = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        std::string m;
        put(m, r, 4);
        put(m, g, 4);
        put(m, b, 4);
        return m;
    };
    const struct {
        const char* label;
        std::uint32_t headerSize;  // 40: masks behind the header; more: inside it
        std::string masks;
        std::uint32_t pixel;
        int red, green, blue;
    } cases[] = {
        // Red in the low byte, alpha in the top one.
        {"rgba", 40, masks(0x000000ffu, 0x0000ff00u, 0x00ff0000u), 0x7f332211u, 0x11, 0x22, 0x33},
        // 10 bits a channel: the top 8 bits of each are kept.
        {"ten_bits", 124, masks(0x3ff00000u, 0x000ffc00u, 0x000003ffu), (0x3ffu << 20) | (0x200u << 10) | 0x004u,
         255, 128, 1},
        // 5-6-5 in the low half: short channels are spread over 0..255.
        {"five_six_five", 56, masks(0x0000f800u, 0x000007e0u, 0x0000001fu), (31u << 11) | (32u << 5) | 1u, 255, 130,
         8},
    };
    for (const auto& c : cases) {
        // Rows at 200 leave room for the masks, which would otherwise overlap the pixel when the
        // header has 40 bytes.
        std::string bytes = makeBmp(BmpSpec().headerSize(c.headerSize).bitsPerPixel(32).compression(3).rowsOffset(200).rows(
            pixels32({c.pixel})));
        // 54 is 14 + 40, so the masks land right behind a 40-byte header or inside a longer one.
        // Both layouts put them at the same place, and the replacement has equal length, so the
        // offsets stay right.
        bytes.replace(54, 12, c.masks);
        Image image(1, 1);
        std::string messages;
        ASSERT_EQ(readFrom(image, bytes, &messages), 0) << c.label << messages;
        // At ten bits, 0x200 is 512 and loses two bits to become 128, and 4 becomes 1. At 5-6-5,
        // green 32 of 63 spreads to 130 and blue 1 of 31 to 8.
        EXPECT_EQ(image.getPixel(0, 0), (Image::Pixel{c.red / 255.0, c.green / 255.0, c.blue / 255.0, 0})) << c.label;
    }
    // A mask with a gap is refused.
    std::string gap = makeBmp(BmpSpec().bitsPerPixel(32).compression(3).rowsOffset(200).rows(pixels32({0})));
    // The red mask has two separate runs of ones, so a single shift and width cannot describe the
    // channel.
    gap.replace(54, 12, masks(0x00ff00ffu, 0x0000ff00u, 0x000000ffu));
    Image image(1, 1);
    std::string messages;
    EXPECT_EQ(readFrom(image, gap, &messages), -1);
    EXPECT_EQ(messages, kFormatMessage);
}

TEST(BmpRead, OneAndFourBitPalettes) {
    // 1 bit, black and white: a grey image. 10 pixels use two bytes of a
    // 4-byte row, most significant bit first.
    Image mono(1, 1);
    // One black and one white entry. The count field stays 0, so the reader has to take two
    // entries from the bit depth.
    const std::string monoPalette = greyPalette(1) + std::string{char(255), char(255), char(255), 0};
    ASSERT_EQ(readFrom(mono, makeBmp(BmpSpec().width(10).bitsPerPixel(1).palette(monoPalette).rows(
                                 std::string{char(0xa5), char(0xc0), 0, 0}))),
              0);
    ASSERT_EQ(mono.channels(), 1);
    // 0xa5 is 10100101 and the top two bits of 0xc0 are 11. White is 255 / 255, so the bits can be
    // compared with the levels directly.
    const int bits[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(mono.getPixel(x, 0)[0], bits[x]) << x;

    // 4 bits with colours: a colour image; an index past the listed
    // entries is black.
    std::string palette;
    // The three channels of an entry differ, so swapped channels would show. Entry 1 has blue 10,
    // green 21 and red 32.
    for (int i = 0; i < 3; ++i) palette += std::string{char(10 * i), char(20 * i + 1), char(30 * i + 2), 0};
    Image colour(1, 1);
    std::string messages;
    // The left pixel is in the high half of a byte: 0x12 0x70 holds the indices 1, 2, 7, and the
    // last half byte is unused.
    ASSERT_EQ(readFrom(colour,
                       makeBmp(BmpSpec().width(3).height(2).bitsPerPixel(4).coloursUsed(3).palette(palette).rows(
                           std::string{0x12, 0x70, 0, 0} + std::string{0x21, 0x00, 0, 0})),
                       &messages),
              0);
    // readFrom asks for RedWithWarning here, yet the colours are kept and nothing is printed: at 4
    // bits that choice does not reduce the palette as it does at 8.
    EXPECT_EQ(messages, "");
    ASSERT_EQ(colour.channels(), 3);
    const auto entry = [](int i) { return Image::Pixel{(30 * i + 2) / 255.0, (20 * i + 1) / 255.0, 10 * i / 255.0, 0}; };
    EXPECT_EQ(colour.getPixel(0, 1), entry(1));  // bottom row: indices 1, 2, 7
    EXPECT_EQ(colour.getPixel(1, 1), entry(2));
    // Index 7 lies past the three listed entries and is black, unlike an unlisted entry of an
    // 8-bit file, which keeps its grey level.
    EXPECT_EQ(colour.getPixel(2, 1), (Image::Pixel{0, 0, 0, 0}));
    EXPECT_EQ(colour.getPixel(0, 0), entry(2));  // top row: indices 2, 1, 0
    EXPECT_EQ(colour.getPixel(1, 0), entry(1));
    EXPECT_EQ(colour.getPixel(2, 0), entry(0));
}

TEST(BmpRead, TopDownFilesStoreTheirFirstRowAtTheTop) {
    const std::string rows = std::string{1, 2, 3, 0} + std::string{4, 5, 6, 0} + std::string{7, 8, 9, 0};
    // Both pictures are read from the same row bytes and differ only in the sign of the height, so
    // one must be the other upside down.
    Image bottomUp(1, 1), topDown(1, 1);
    ASSERT_EQ(readFrom(bottomUp, makeBmp(BmpSpec().height(3).rows(rows))), 0);
    ASSERT_EQ(readFrom(topDown, makeBmp(BmpSpec().height(-3).rows(rows))), 0);
    // The sign gives only the order of the rows; the height reported is positive.
    ASSERT_EQ(topDown.height(), 3);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(topDown.getPixel(0, y), bottomUp.getPixel(0, 2 - y)) << y;
    EXPECT_EQ(topDown.getPixel(0, 0), (Image::Pixel{3 / 255.0, 2 / 255.0, 1 / 255.0, 0}));
    Image grey(1, 1);
    ASSERT_EQ(readFrom(grey, makeBmp(BmpSpec().height(-2).bitsPerPixel(8).palette(greyPalette(256)).rows(
                                 std::string{char(9), 0, 0, 0, char(99), 0, 0, 0}))),
              0);
    // The same order must hold for one-channel rows: the first row in the file, with index 9, is
    // the top one.
    EXPECT_EQ(grey.getPixel(0, 0)[0], 9 / 255.0);
    EXPECT_EQ(grey.getPixel(0, 1)[0], 99 / 255.0);
}

// ImageMagick's own files, made in the test from a picture of known pixels
// when the tool is installed.
TEST(BmpLoad, ImageMagickFilesOfMoreKinds) {
    // The shell reports a nonzero status when the command is not found, and the test is then
    // skipped and not failed.
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
    TempDir dir;
    // 4 x 2 pixels: red, green, blue, white / black, yellow, cyan, magenta.
    const int colours[8][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255},
                               {0, 0, 0},   {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    // A plain text PPM lists its pixels from the top row down, so colour i belongs to x = i % 4, y
    // = i / 4.
    std::string ppm = "P3\n4 2\n255\n";
    for (const auto& c : colours) ppm += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    dir.write("colours.ppm", ppm);
    // 8 x 2 black and white: a checker pattern.
    std::string pbm = "P1\n8 2\n";
    // In a PBM file 1 is black, so pixels with an odd x + y are black and the top left one is
    // white.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) pbm += ((x + y) % 2) ? "1 " : "0 ";
    dir.write("checker.pbm", pbm + "\n");

    const struct {
        const char* label;
        const char* command;  // input and output names are appended
        const char* input;
        int bitsPerPixel;
    } cases[] = {
        {"32-bit with alpha", "-alpha set -channel A -evaluate set 50% +channel -define bmp:format=bmp4", "colours.ppm",
         32},
        {"4-bit palette", "-type palette -define bmp:bits-per-pixel=4", "colours.ppm", 4},
        {"1-bit", "-type bilevel", "checker.pbm", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string out = dir.file("made.bmp");
        // The BMP: prefix sets the output format regardless of the file name, and the tool's own
        // output is discarded so that it does not mix with the test's.
        const std::string command = std::string("convert ") + dir.file(c.input) + " " + c.command + " BMP:" + out +
                                    " >/dev/null 2>&1";
        // Every case writes to the same name, so a failed conversion has to stop the test before a
        // file left by the case before is read.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string bytes = readFileBytes(out);
        ASSERT_GE(bytes.size(), 30u);
        // Byte 28 is the low byte of the bit count, 14 bytes into the information header. It
        // confirms that the tool really produced the kind of file the case is about; the size
        // check above makes the access valid.
        ASSERT_EQ(static_cast<unsigned char>(bytes[28]), c.bitsPerPixel);
        CaptureStderr err;
        const Image image(out.c_str());
        EXPECT_EQ(err.text(), "");
        ASSERT_TRUE(image.isValid());
        // The checker pattern loads with its grey levels in the first component, while the other
        // two kinds must give back the exact colours in three channels, with the alpha set by the
        // command left out.
        if (c.bitsPerPixel == 1) {
            ASSERT_EQ(image.width(), 8);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 8; ++x)
                    EXPECT_EQ(image.getPixel(x, y)[0], ((x + y) % 2) ? 0.0 : 1.0) << x << "," << y;  // 1 is black
        } else {
            ASSERT_EQ(image.width(), 4);
            ASSERT_EQ(image.channels(), 3);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(image.getPixel(i % 4, i / 4),
                          (Image::Pixel{colours[i][0] / 255.0, colours[i][1] / 255.0, colours[i][2] / 255.0, 0}))
                    << i;
        }
    }
}

}  // namespace
