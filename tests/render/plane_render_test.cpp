// The real qv binary with "#plane": the horizon of a flat plane lies on the
// picture's middle whichever side the camera is on, a texture repeats once
// per scene unit, and a plane without a normal is an error with its place.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/options.h"
#include "image/image.h"
#include "render/raytrace.h"
#include "scene/scene_reading.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const std::string kHead =
    "#version QRBKX417FALL2002\n"
    "#background 0 0 1\n"
    "#ambient 0 0 0\n"
    "#material -n red -- 0 0 0  0 0 0  0 0 0  1 0 0  0 0 1\n";

// The path is filled in even when the run fails, so it doesn't prove that a picture exists. The
// file lives in the caller's TempDir.
struct Picture {
    RunResult run;
    std::string path;
};

// Each call reuses the same two file names in dir, so a picture from an earlier call may still be
// there: check run.status before loading path.
Picture render(const TempDir& dir, const std::string& body, int width, int height) {
    Picture p;
    const std::string scene = dir.write("scene.ray", kHead + body);
    p.path = dir.file("out.bmp");
    p.run = runQv({"-I", "-Q", "-s", scene, "-d", p.path, "-z", std::to_string(width), std::to_string(height)});
    return p;
}

// Quantizing to bytes lets colours be compared as whole numbers.
std::array<int, 3> pixel(const Image& image, int x, int y) {
    const Image::Pixel p = image.getPixel(x, y);
    return {Image::quantize(p[0], 8), Image::quantize(p[1], 8), Image::quantize(p[2], 8)};
}

TEST(PlaneRender, TheHorizonIsTheMiddleOfThePicture) {
    const std::array<int, 3> red{255, 0, 0};
    const std::array<int, 3> blue{0, 0, 255};
    // The second case puts the plane's point off the origin but still at height 0. The last one
    // has a normal that is neither of unit length nor facing the camera, and must give the first
    // case's picture.
    const struct {
        const char* what;
        std::string body;
        std::array<int, 3> top;
        std::array<int, 3> bottom;
    } cases[] = {
        {"a floor seen from above", "#camera 0 1 0  0 0 -1  0 1 0  30\n#plane -m red -- 0 0 0  0 1 0\n", blue, red},
        {"a floor seen from below", "#camera 0 -1 0  0 0 -1  0 1 0  30\n#plane -m red -- 5 0 5  0 1 0\n", red, blue},
        {"a ceiling far up", "#camera 0 0 0  0 0 -1  0 1 0  30\n#plane -m red -- 0 1000 0  0 -1 0\n", red, blue},
        {"a tilted normal of the same plane", "#camera 0 1 0  0 0 -1  0 1 0  30\n#plane -m red -- 0 0 0  0 -7 0\n",
         blue, red},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = render(dir, c.body, 40, 40);
        ASSERT_EQ(p.run.status, 0) << p.run.stderrText;
        const Image image(p.path.c_str());
        ASSERT_TRUE(image.isValid());
        // Counting gives one failure per case instead of up to 1600. With 40 rows the horizon
        // falls between rows 19 and 20, so no pixel centre lies on it.
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (pixel(image, x, y) != (y < 20 ? c.top : c.bottom)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PlaneRender, ATextureRepeatsOncePerSceneUnit) {
    TempDir dir;
    // Four different colours, one per texel, make a shift along either axis visible.
    Image texture(2, 2);
    const double colours[4][3] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) texture.setPixel(i % 2, i / 2, colours[i]);
    {
        const CaptureStderr quiet;  // the save's "Writing BMP" line
        ASSERT_EQ(texture.save(dir.file("tex.bmp").c_str()), 0);
    }

    // Looking straight down from 2 units with a 90 degree view: 4 units
    // across 64 pixels, 16 pixels to the unit.
    const Picture p = render(dir,
                             "#material -n tex -t tex.bmp -- 0 0 0  0 0 0  0 0 0  1 1 1  0 0 1\n"
                             "#camera 0.3 2 0.2  0 -1 0  0 0 -1  45\n#plane -m tex -t -- 0 0 0  0 1 0\n",
                             64, 64);
    ASSERT_EQ(p.run.status, 0) << p.run.stderrText;
    const Image image(p.path.c_str());
    ASSERT_TRUE(image.isValid());
    int different = 0;
    int varied = 0;
    // Stopping 16 short keeps both neighbours inside the picture, leaving 48 x 48 = 2304
    // positions.
    for (int y = 0; y + 16 < 64; ++y)
        for (int x = 0; x + 16 < 64; ++x) {
            const std::array<int, 3> here = pixel(image, x, y);
            for (const std::array<int, 3>& there : {pixel(image, x + 16, y), pixel(image, x, y + 16)})
                for (int c = 0; c < 3; ++c)
                    if (std::abs(here[c] - there[c]) > 1) ++different;
            // A picture of one colour would pass the repeat check, so pixels 5 apart, about a
            // third of a repeat, must often differ.
            if (here != pixel(image, x + 5, y)) ++varied;
        }
    EXPECT_EQ(different, 0);
    EXPECT_GT(varied, 1000) << "the texture is not seen";
}

TEST(PlaneRender, AZeroNormalIsAnErrorWithItsPlace) {
    TempDir dir;
    const std::string body =
        "#camera 0 1 0  0 0 -1  0 1 0  30\n"
        "#plane -m red -- 0 0 0  0 0 0\n"
        "#sphere -m red -- 0 1 -5  1\n";
    const Picture p = render(dir, body, 8, 8);
    EXPECT_EQ(p.run.status, 255);
    EXPECT_EQ(p.run.stderrText,
              "ERROR: Plane: zero normal: the three numbers after the point give the direction the plane faces\n"
              "  --> " + dir.file("scene.ray") + ":6:29\nERROR: the scene has errors; nothing was rendered and " +
                  p.path + " was not written\n");
    EXPECT_FALSE(std::filesystem::exists(p.path));
    // The rest of the scene is read: the sphere in the middle.
    initRenderOptions();
    // raytrace runs in this process and takes its settings from the global options, so they are
    // set before the call.
    renderOptions->progressiveDisplay = false;
    renderOptions->quiet = true;
    renderOptions->width = 8;
    renderOptions->height = 8;
    const SceneRead read = readSceneText(dir, kHead + body);
    Image image(8, 8);
    raytrace(*read.scene, image);
    // At the sphere's distance a pixel is 5 tan 30° / 4, about 0.72 units wide. The centre of (4,
    // 4) is thus 0.51 off the axis, within the radius of 1, while that of (0, 0) is about 2.5 off
    // both ways and misses.
    EXPECT_EQ(pixel(image, 4, 4), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(image, 0, 0), (std::array<int, 3>{0, 0, 255}));
}

}  // namespace
