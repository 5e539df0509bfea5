// A header that promises more pixels than its file could hold is refused
// from the header, before anything is allocated for the pixels, whether the
// bytes are read from memory or from a file (whose length the reader learns
// by seeking to its end), and so in a texture the real program reads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include "image/image.h"
#include "image/png_testing.h"
#include "support/capture.h"
#include "support/image_messages.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

void putLE(std::string& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void putBE(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// A whole 54-byte 24-bit BMP header of 318 614 600 x 1 pixels and no rows.
std::string wideBmp() {
    std::string bytes = "BM";
    for (const std::uint32_t field : {54u, 0u, 54u, 40u, 318614600u, 1u}) putLE(bytes, field, 4);
    putLE(bytes, 1, 2);   // planes
    putLE(bytes, 24, 2);  // bits per pixel
    for (int i = 0; i < 6; ++i) putLE(bytes, 0, 4);  // compression ... important colours
    return bytes;
}

// A well-formed PNG of 2 x 2 pixels whose header is changed to 18000 x 18000.
std::string hugePng() {
    std::string bytes = pngtest::makePng(pngtest::Kind{"rgb", PNG_COLOR_TYPE_RGB, 8, false}, 2, 2);
    putBE(bytes, 16, 18000);  // width, in the header chunk at offset 8
    putBE(bytes, 20, 18000);  // height
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data() + 12), 4 + 13));
    putBE(bytes, 8 + 8 + 13, crc);
    return bytes;
}

struct Case {
    const char* name;
    std::string bytes;
    std::function<int(Image&, std::istream&)> read;
    std::string message;
};

TEST(ImageLength, AHeaderLargerThanItsFileIsRefusedFromMemoryAndFromAFile) {
    const Case cases[] = {
        {"wide.bmp", wideBmp(), [](Image& image, std::istream& in) { return image.readBMP(in); },
         "Something is wrong with the image or it is not in a format we can read.\n"},
        {"huge.png", hugePng(), [](Image& image, std::istream& in) { return image.readPNG(in); },
         "Cannot read the PNG file: the image is larger than the file can hold\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write(c.name, c.bytes);
        {
            Image image;
            std::istringstream in(c.bytes);
            CaptureStderr capture;
            EXPECT_EQ(c.read(image, in), -1);
            EXPECT_EQ(capture.text(), c.message);
            EXPECT_FALSE(image.isValid());
        }
        {
            Image image;
            CaptureStderr capture;
            EXPECT_EQ(image.load(path.c_str()), -1);
            EXPECT_EQ(capture.text(), c.message + notReadLine(path));
            EXPECT_FALSE(image.isValid());
        }
        // As a texture of a scene: the same refusal.
        dir.write("scene.ray", std::string("#version QRBKX417FALL2005\n#background 0 0 1\n") +
                                   "#camera 0 0 5  0 0 -1  0 1 0  30\n"
                                   "#material -n tex -t " + c.name +
                                   " -- 0.3 0.3 0.3  0.7 0.7 0.7  0 0 0  0 0 0  0 0 1\n"
                                   "#sphere -m tex -t -- 0 0 0 1\n#rayfile_end\n");
        const RunResult run = runQv({"-I", "-Q", "-t", "1", "-s", "scene.ray", "-d", "out.bmp", "-z", "4", "4"}, "",
                                    dir.path());
        EXPECT_EQ(run.signal, 0);
        EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
    }
}

}  // namespace
