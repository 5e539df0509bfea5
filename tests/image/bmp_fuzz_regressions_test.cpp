// BMP files that once made the reader misbehave, each reduced to the
// smallest input that shows the fault, read from memory and from a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "image/image.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "support/image_messages.h"

namespace {

const char* const kFormatMessage = "Something is wrong with the image or it is not in a format we can read.\n";

void putLE(std::string& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The file header and the information header up to the bit count: the file
// ends where the compression field would begin.
std::string headerCutAfterBitCount(std::uint32_t width, std::uint32_t height, int bitsPerPixel) {
    std::string bytes = "BM";
    putLE(bytes, 0, 4);   // file size
    putLE(bytes, 0, 4);   // reserved
    putLE(bytes, 54, 4);  // offset of the rows
    putLE(bytes, 40, 4);  // information header size
    putLE(bytes, width, 4);
    putLE(bytes, height, 4);
    putLE(bytes, 1, 2);  // planes
    putLE(bytes, static_cast<std::uint32_t>(bitsPerPixel), 2);
    return bytes;
}

struct TruncatedCase {
    const char* label;
    std::string bytes;
};

// A file that ended inside its headers left the stream failed, so its
// length read as unknown and did not bound the raster: a 30-byte file
// allocated and cleared close to a gigabyte (twice, with the row buffer)
// before the rows failed to read. Such a header is now refused before
// anything is allocated.
TEST(BmpFuzzRegression, HeaderCutShortIsRefusedBeforeAllocating) {
    const TruncatedCase cases[] = {
        {"8-bit, 973 million pixels", headerCutAfterBitCount(0x3a000002u, 1, 8)},
        {"24-bit, 800 megabytes", headerCutAfterBitCount(0x10000u, 0x1000u, 24)},
    };
    TempDir dir;
    for (const TruncatedCase& c : cases) {
        SCOPED_TRACE(c.label);
        {
            Image image(2, 2);
            std::istringstream in(c.bytes);
            CaptureStderr capture;
            EXPECT_EQ(image.readBMP(in), -1);
            EXPECT_EQ(capture.text(), kFormatMessage);
            EXPECT_FALSE(image.isValid());
        }
        {
            const std::string path = dir.write("cut.bmp", c.bytes);
            Image image(2, 2);
            CaptureStderr capture;
            EXPECT_EQ(image.load(path.c_str()), -1);
            EXPECT_EQ(capture.text(), kFormatMessage + notReadLine(path));
            EXPECT_FALSE(image.isValid());
        }
    }
}

// The whole header with no rows after it is still read as far as the rows.
TEST(BmpFuzzRegression, CompleteHeaderWithoutRowsReportsTheMissingRows) {
    std::string bytes = headerCutAfterBitCount(1, 1, 24);
    for (int i = 0; i < 6; ++i) putLE(bytes, 0, 4);  // compression ... important colours
    std::istringstream in(bytes);
    Image image(2, 2);
    CaptureStderr capture;
    EXPECT_EQ(image.readBMP(in), -1);
    EXPECT_EQ(capture.text(), "unknown stream error0!\n");
    EXPECT_FALSE(image.isValid());
}

}  // namespace
