// End to end: textures and bump maps given as PNG or JPEG files render the
// picture the same pixels give as BMP, a broken PNG takes the path of a
// broken BMP, unreadable files of every kind are named with the formats
// read, two names of one file read it once, a picture saved as PNG holds
// the pixels of the one saved as BMP, and a JPEG's EXIF orientation turns
// the texture as it turns the picture.
#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(TextureFiles, AJpegTurnedByItsExifOrientationRendersAsTheTurnedPicture) {
    // A quad facing the camera, with the texture's corners on its corners.
    const std::string quad =
        "#version QRBKX417FALL2005\n"
        "#background 0 0 0\n"
        "#ambient 0.4 0.4 0.4\n"
        "#camera 0 0 5  0 0 -1  0 1 0  25\n"
        "#light_point -- 1 1 1  0 0 5  1 0 0\n"
        "#material -n m -t TEXTURE -- 0.5 0.5 0.5  0.6 0.6 0.6  0 0 0  0 0 0  0 0 1\n"
        "#triangle -m m -t -- -1.5 -1 0  0 0  1.5 -1 0  1 0  1.5 1 0  1 1\n"
        "#triangle -m m -t -- -1.5 -1 0  0 0  1.5 1 0  1 1  -1.5 1 0  0 1\n"
        "#rayfile_end\n";
    constexpr int kWidth = 21, kHeight = 13;  // not square, so a quarter turn shows
    const std::string plain = jpegtest::makeJpeg(jpegtest::Kind{"colour", JCS_YCbCr}, kWidth, kHeight);
    TempDir dir;
    const std::string stored = dir.write("stored.jpg", plain);
    CaptureStderr quiet;
    const Image decoded(stored.c_str());
    ASSERT_TRUE(decoded.isValid());
    // The turned picture's pixel (x, y) is the stored one at at(x, y).
    const struct Case {
        int orientation;
        bool quarterTurn;
        std::pair<int, int> (*at)(int x, int y);
    } cases[] = {
        {1, false, [](int x, int y) { return std::pair{x, y}; }},
        {3, false, [](int x, int y) { return std::pair{kWidth - 1 - x, kHeight - 1 - y}; }},  // half a turn
        {6, true, [](int x, int y) { return std::pair{y, kHeight - 1 - x}; }},                // a quarter, clockwise
    };
    const auto quadWith = [&](const std::string& texture) {
        std::string text = quad;
        return text.replace(text.find("TEXTURE"), 7, texture);
    };
    std::string upright;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        Image turned(c.quarterTurn ? kHeight : kWidth, c.quarterTurn ? kWidth : kHeight);
        for (int y = 0; y < turned.height(); ++y)
            for (int x = 0; x < turned.width(); ++x) {
                const auto [column, row] = c.at(x, y);
                const Image::Pixel p = decoded.getPixel(column, row);
                const double rgb[3] = {p[0], p[1], p[2]};
                turned.setPixel(x, y, rgb);
            }
        ASSERT_EQ(turned.save(dir.file("turned.bmp").c_str()), 0);
        dir.write("tagged.jpg", jpegtest::withOrientation(plain, c.orientation, c.orientation == 6));
        dir.write("jpeg.ray", quadWith("tagged.jpg"));
        dir.write("bmp.ray", quadWith("turned.bmp"));
        const RunResult fromJpeg = runQv({"-I", "-Q", "-s", "jpeg.ray", "-d", "jpeg.bmp", "-z", "60", "40"}, "", dir.path());
        const RunResult fromBmp = runQv({"-I", "-Q", "-s", "bmp.ray", "-d", "bmp.bmp", "-z", "60", "40"}, "", dir.path());
        ASSERT_EQ(fromJpeg.status, 0) << fromJpeg.stderrText;
        ASSERT_EQ(fromBmp.status, 0) << fromBmp.stderrText;
        EXPECT_EQ(fromJpeg.stderrText, "Writing BMP jpeg.bmp\n");
        const std::string picture = readFileBytes(dir.file("jpeg.bmp"));
        EXPECT_EQ(picture, readFileBytes(dir.file("bmp.bmp")));
        // Each turn gives a picture of its own.
        if (c.orientation == 1) upright = picture;
        else EXPECT_NE(picture, upright);
    }
}

// A file is known by its device and inode: the bump map named by a second
// name of the texture's file (a hard link) is not read again, so its reader
// line comes once, as for one name used twice; a copy is read again.
TEST(TextureFiles, TwoNamesOfOneFileAreReadOnce) {
    const std::string broken = "GIF89a\x01\x00\x01\x00";
    TempDir dir;
    const std::string picture = dir.write("picture.gif", broken);
    ASSERT_EQ(link(picture.c_str(), dir.file("another.gif").c_str()), 0);
    dir.write("copied.gif", broken);
    dir.write("one.ray", scene("picture.gif", "picture.gif"));
    dir.write("linked.ray", scene("picture.gif", "another.gif"));
    dir.write("copied.ray", scene("picture.gif", "copied.gif"));
    const auto readerLines = [](const RunResult& run) {
        int count = 0;
        for (std::size_t at = run.stderrText.find("Unknown filetype!\n"); at != std::string::npos;
             at = run.stderrText.find("Unknown filetype!\n", at + 1))
            ++count;
        return count;
    };
    const RunResult one = render(dir, "one.ray", "one.bmp");
    const RunResult linked = render(dir, "linked.ray", "linked.bmp");
    const RunResult copied = render(dir, "copied.ray", "copied.bmp");
    EXPECT_EQ(readerLines(one), 1) << one.stderrText;
    EXPECT_EQ(readerLines(linked), 1) << linked.stderrText;
    EXPECT_EQ(readerLines(copied), 2) << copied.stderrText;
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
