// End to end: textures and bump maps given as PNG files render the picture
// the same files give as BMP, a broken PNG takes the path of a broken BMP,
// and a picture saved as PNG holds the pixels of the one saved as BMP.
#include <gtest/gtest.h>

#include <string>

#include "image/image.h"
#include "support/capture.h"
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
    for (const auto& [from, to] : {std::pair{"bmp.ray", "png.ray"}, std::pair{"bmp.bmp", "png.bmp"}})
        for (std::size_t at; (at = expected.find(from)) != std::string::npos;) expected.replace(at, 7, to);
    EXPECT_EQ(fromPng.stderrText, expected);
    EXPECT_NE(expected.find("WARNING: Unable to load texture for material: floor\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("WARNING: Unable to load bump map for material: ball\n"), std::string::npos) << expected;
    // The render goes on without the textures, as with the broken BMP.
    EXPECT_EQ(readFileBytes(dir.file("png.bmp")), readFileBytes(dir.file("bmp.bmp")));
}

}  // namespace
