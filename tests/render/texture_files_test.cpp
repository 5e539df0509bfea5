// End to end: textures and bump maps given as PNG or JPEG files render the
// picture the same pixels give as BMP, a broken PNG takes the path of a
// broken BMP, unreadable files of every kind are named with the formats
// read, and a picture saved as PNG holds the pixels of the one saved as BMP.
#include <gtest/gtest.h>

#include <string>

#include "image/image.h"
#include "image/jpeg_testing.h"
#include "support/capture.h"
#include "support/image_messages.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// A textured, bump-mapped sphere on a textured floor; TEXTURE and BUMP are
// replaced by file names.
const std::string kScene =
    "#version QRBKX417FALL2005\n"
    "#background 0.1 0.12 0.16\n"
    "#ambient 0.25 0.25 0.25\n"
    "#camera 0 1.5 6.5  0 -0.2 -1  0 1 0  25\n"
    "#light_point -- 1 1 0.95  -3 5 5  1 0 0\n"
    "#material -n floor -t TEXTURE -- 0.3 0.3 0.3  0.7 0.7 0.7  0.1 0.1 0.1  0 0 0  0.2 0 1\n"
    "#material -n ball -t TEXTURE -u BUMP -- 0.3 0.3 0.3  0.9 0.9 0.9  0.3 0.3 0.3  0 0 0  0.6 0 1\n"
    "#triangle -m floor -t -- -6 0 -6  0 0  6 0 6  3 3  6 0 -6  3 0\n"
    "#triangle -m floor -t -- -6 0 -6  0 0  -6 0 6  0 3  6 0 6  3 3\n"
    "#sphere -m ball -t -u 0.6 -- 0 0.8 0 0.8\n"
    "#rayfile_end\n";

std::string scene(const std::string& texture, const std::string& bump) {
    std::string s = kScene;
    for (const auto& [key, value] : {std::pair{std::string("TEXTURE"), texture}, std::pair{std::string("BUMP"), bump}})
        for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    return s;
}

// Copies a bundled texture into the directory in both formats.
void copyTexture(const TempDir& dir, const std::string& name) {
    CaptureStderr quiet;
    const Image texture((std::string(QV_SOURCE_DIR) + "/scenes/textures/" + name + ".bmp").c_str());
    ASSERT_TRUE(texture.isValid());
    ASSERT_EQ(texture.save(dir.file(name + ".bmp").c_str()), 0);
    ASSERT_EQ(texture.save(dir.file(name + ".png").c_str()), 0);
}

RunResult render(const TempDir& dir, const std::string& sceneName, const std::string& out) {
    return runQv({"-I", "-Q", "-b", "-s", sceneName, "-d", out, "-z", "48", "40"}, "", dir.path());
}

TEST(TextureFiles, PngTexturesAndBumpMapsRenderAsTheirBmpCopies) {
    TempDir dir;
    copyTexture(dir, "checker");
    copyTexture(dir, "tiles");
    dir.write("bmp.ray", scene("checker.bmp", "tiles.bmp"));
    dir.write("png.ray", scene("checker.png", "tiles.png"));
    const RunResult fromBmp = render(dir, "bmp.ray", "bmp.bmp");
    const RunResult fromPng = render(dir, "png.ray", "png.bmp");
    ASSERT_EQ(fromBmp.status, 0) << fromBmp.stderrText;
    ASSERT_EQ(fromPng.status, 0) << fromPng.stderrText;
    EXPECT_EQ(fromPng.stderrText, "Writing BMP png.bmp\n");
    EXPECT_EQ(readFileBytes(dir.file("png.bmp")), readFileBytes(dir.file("bmp.bmp")));

    // The same picture saved as PNG holds the same pixels.
    const RunResult asPng = render(dir, "png.ray", "picture.png");
    ASSERT_EQ(asPng.status, 0) << asPng.stderrText;
    EXPECT_EQ(asPng.stderrText, "Writing PNG picture.png\n");
    CaptureStderr quiet;
    const Image bmp(dir.file("bmp.bmp").c_str());
    const Image png(dir.file("picture.png").c_str());
    ASSERT_TRUE(png.isValid());
    ASSERT_EQ(png.byteCount(), bmp.byteCount());
    EXPECT_TRUE(std::equal(bmp.data(), bmp.data() + bmp.byteCount(), png.data()));
}

TEST(TextureFiles, ABrokenPngTakesThePathOfABrokenBmp) {
    TempDir dir;
    copyTexture(dir, "checker");
    const std::string bmp = readFileBytes(dir.file("checker.bmp"));
    const std::string png = readFileBytes(dir.file("checker.png"));
    dir.write("broken.bmp", bmp.substr(0, bmp.size() / 2));
    dir.write("broken.png", png.substr(0, png.size() / 2));
    dir.write("bmp.ray", scene("broken.bmp", "broken.bmp"));
    dir.write("png.ray", scene("broken.png", "broken.png"));
    const RunResult fromBmp = render(dir, "bmp.ray", "bmp.bmp");
    const RunResult fromPng = render(dir, "png.ray", "png.bmp");
    EXPECT_EQ(fromPng.status, fromBmp.status);
    EXPECT_EQ(fromPng.signal, 0);
    // The same lines as for the broken BMP, but for the reader's own: the
    // file is read once for the scene and every material naming it warns.
    std::string expected = fromBmp.stderrText;
    expected.replace(0, expected.find('\n'), "Cannot read the PNG file: the file ends too early");
    for (const auto& [from, to] : {std::pair{"bmp.ray", "png.ray"}, std::pair{"bmp.bmp", "png.bmp"},
                                   std::pair{"broken.bmp", "broken.png"}})
        for (std::size_t at; (at = expected.find(from)) != std::string::npos;)
            expected.replace(at, std::string(from).size(), to);
    EXPECT_EQ(fromPng.stderrText, expected);
    EXPECT_NE(expected.find("WARNING: Unable to load texture for material: floor\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("WARNING: Unable to load bump map for material: ball\n"), std::string::npos) << expected;
    // The render goes on without the textures, as with the broken BMP.
    EXPECT_EQ(readFileBytes(dir.file("png.bmp")), readFileBytes(dir.file("bmp.bmp")));
}

TEST(TextureFiles, JpegTexturesAndBumpMapsRenderAsTheirDecodedPixels) {
    TempDir dir;
    // Grey and colour, baseline and progressive: each file renders as a BMP
    // of the pixels it decodes to.
    const jpegtest::Kind kinds[] = {{"colour", JCS_YCbCr, jpegtest::Coding::kBaseline, true},
                                    {"grey", JCS_GRAYSCALE, jpegtest::Coding::kProgressive}};
    for (const jpegtest::Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        const std::string jpeg = dir.write(std::string(kind.label) + ".jpg", jpegtest::makeJpeg(kind, 40, 30));
        {
            CaptureStderr quiet;
            const Image decoded(jpeg.c_str());
            ASSERT_TRUE(decoded.isValid());
            ASSERT_EQ(decoded.save(dir.file(std::string(kind.label) + ".bmp").c_str()), 0);
        }
        dir.write("jpeg.ray", scene(std::string(kind.label) + ".jpg", std::string(kind.label) + ".jpg"));
        dir.write("bmp.ray", scene(std::string(kind.label) + ".bmp", std::string(kind.label) + ".bmp"));
        const RunResult fromJpeg = render(dir, "jpeg.ray", "jpeg.bmp");
        const RunResult fromBmp = render(dir, "bmp.ray", "bmp.bmp");
        ASSERT_EQ(fromJpeg.status, 0) << fromJpeg.stderrText;
        EXPECT_EQ(fromJpeg.stderrText, "Writing BMP jpeg.bmp\n");
        EXPECT_EQ(readFileBytes(dir.file("jpeg.bmp")), readFileBytes(dir.file("bmp.bmp")));
    }
}

TEST(TextureFiles, UnreadableImagesAreNamedWithTheFormatsRead) {
    const std::string jpeg = jpegtest::makeJpeg(jpegtest::Kind{"colour", JCS_YCbCr}, 16, 16);
    const struct {
        const char* label;
        std::string bytes;
        std::string readerLine;
    } cases[] = {
        {"gif", "GIF89a\x01\x00\x01\x00", "Unknown filetype!"},
        {"cut_jpeg", jpeg.substr(0, jpeg.size() - 30), "Cannot read the JPEG file: Premature end of JPEG file"},
        {"cmyk_jpeg", jpegtest::makeJpeg(jpegtest::Kind{"cmyk", JCS_CMYK}, 8, 8),
         "Cannot read the JPEG file: CMYK images are not supported (only grey and colour ones)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("picture.jpg", c.bytes);
        dir.write("s.ray", scene("picture.jpg", "picture.jpg"));
        const RunResult run = render(dir, "s.ray", "out.bmp");
        EXPECT_EQ(run.status, 0);
        // The file is read once; the texture and the bump map each warn.
        EXPECT_EQ(run.stderrText, c.readerLine + "\n" + notReadLine("./picture.jpg") +
                                      "WARNING: Unable to load texture for material: floor\n"
                                      "  --> s.ray:6:90\n"
                                      "WARNING: Unable to load texture for material: ball\n"
                                      "  --> s.ray:7:104\n"
                                      "WARNING: Unable to load bump map for material: ball\n"
                                      "  --> s.ray:7:104\n"
                                      "Writing BMP out.bmp\n");
    }
}

}  // namespace
