// EXR pictures through the real qv binary, read back with OpenEXR: they hold
// the linear colours the render computed before the 8-bit formats clamp
// them, in every mode, whatever -g says; samples that are not finite numbers
// are dropped and counted, never written.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/capture.h"
#include "support/exr_files.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// A lit diffuse sphere before a background brighter than white.
const std::string kScene =
    "#version QRBKX417FALL2002\n#background 2 0.5 0.25\n#camera 0 0 6  0 0 -1  0 1 0  20\n"
    "#light_point -- 1 1 1  2 3 6  1 0 0\n"
    "#material -n m -- 0 0 0  0.8 0.6 0.4  0 0 0  0 0 0  0 0 1\n"
    "#sphere -m m -- 0 0 0  1.5\n#rayfile_end\n";

struct Rendered {
    RunResult run;
    ExrPicture exr;
    std::string exrBytes;
    std::vector<unsigned char> png;  // rows from the top, three bytes a pixel
};

// Renders the scene into out.exr and, with the same flags, into out.png.
Rendered render(const std::string& scene, const std::vector<std::string>& flags, int size = 24) {
    TempDir dir;
    const std::string source = dir.write("scene.ray", scene);
    Rendered rendered;
    for (const char* destination : {"out.exr", "out.png"}) {
        std::vector<std::string> args = {"-I", "-Q", "-s", source, "-d", dir.file(destination),
                                         "-z", std::to_string(size), std::to_string(size)};
        args.insert(args.end(), flags.begin(), flags.end());
        const RunResult run = runQv(args);
        EXPECT_EQ(run.status, 0) << run.stderrText;
        if (std::string(destination) == "out.exr") rendered.run = run;
    }
    rendered.exr = readExr(dir.file("out.exr"));
    rendered.exrBytes = readFileBytes(dir.file("out.exr"));
    CaptureStderr quiet;
    const Image png(dir.file("out.png").c_str());
    EXPECT_TRUE(png.isValid());
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x) {
            const Image::Pixel p = png.getPixel(x, y);
            for (int c = 0; c < 3; ++c) rendered.png.push_back(Image::quantize(p[c], 8));
        }
    return rendered;
}

}  // namespace

// The background's 2 survives; where each pixel's colour is the mean of
// what the 8-bit picture clamps as a whole (one ray a pixel, or the paths of
// -p), the PNG byte is the EXR value clamped; where the ray tracer clamps
// each of a pixel's samples first, the EXR holds at least the PNG's mean
// and more at the sphere's edge.
TEST(ExrOutput, HoldsTheLinearColoursBeforeTheClamp) {
    const struct Case {
        const char* what;
        std::vector<std::string> flags;
        bool clampedAsAWhole;
    } cases[] = {
        {"ray traced", {}, true},
        {"ray traced, sRGB", {"-g"}, true},
        {"ray traced, jittered", {"-j", "3"}, false},
        {"path traced", {"-p", "-j", "2"}, true},
        {"path traced, adaptive", {"-p", "-j", "4", "-a", "0.05"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rendered r = render(kScene, c.flags);
        ASSERT_EQ(r.exr.width, 24);
        ASSERT_EQ(r.exr.height, 24);
        EXPECT_EQ(r.exr.at(0, 0, 0), 2.0f);
        EXPECT_EQ(r.exr.at(0, 0, 1), 0.5f);
        EXPECT_EQ(r.exr.at(0, 0, 2), 0.25f);
        const bool srgb = c.flags.size() == 1 && c.flags[0] == "-g";
        int aboveOneInside = 0;
        for (std::size_t i = 0; i < r.exr.rgb.size(); ++i) {
            const double v = r.exr.rgb[i];
            ASSERT_TRUE(std::isfinite(v));
            if (srgb) continue;
            const int byte = r.png[i];
            if (c.clampedAsAWhole) {
                ASSERT_NEAR(byte, Image::quantize(std::min(1.0, v), 8), 1) << "value " << i;
            } else {
                ASSERT_GE(v, byte / 255.0 - 0.5 / 255);
                if (i % 3 == 0 && v > 1.05 && v < 1.95) ++aboveOneInside;
            }
        }
        if (!c.clampedAsAWhole) {
            EXPECT_GT(aboveOneInside, 0) << "the edge's mean of 2 and the sphere";
        }
    }
    // -g changes the 8-bit bytes only.
    EXPECT_TRUE(render(kScene, {"-g"}).exrBytes == render(kScene, {}).exrBytes);
    EXPECT_TRUE(render(kScene, {"-p", "-j", "2", "-g"}).exrBytes == render(kScene, {"-p", "-j", "2"}).exrBytes);
}

// A surface that emits as much as a double holds, under a background as
// bright, filling the picture: every path that meets it and then leaves
// sums to infinity. Those samples are left
// out of their pixels and counted in one line, the same at any thread count;
// the ray tracer clamps them as always.
TEST(ExrOutput, SamplesThatAreNotFiniteAreDroppedAndCounted) {
    const std::string scene =
        "#version QRBKX417FALL2002\n#background 1e308 1e308 1e308\n#camera 0 0 6  0 0 -1  0 1 0  20\n"
        "#material -n hot -- 0 0 0  0.8 0.8 0.8  0 0 0  1e308 1e308 1e308  0 0 1\n"
        "#sphere -m hot -- 0 0 0  3\n#rayfile_end\n";
    std::string line;
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const Rendered r = render(scene, {"-p", "-j", "2", "-t", threads}, 16);
        const std::size_t at = r.run.stderrText.find("WARNING: ");
        ASSERT_NE(at, std::string::npos) << r.run.stderrText;
        const std::string found = r.run.stderrText.substr(at, r.run.stderrText.find('\n', at) + 1 - at);
        EXPECT_NE(found.find(" samples were not finite numbers (NaN or infinite) and were left out of their pixels\n"),
                  std::string::npos)
            << found;
        if (line.empty()) line = found;
        EXPECT_EQ(found, line);
        // Every sample dropped: the pixel black.
        EXPECT_EQ(r.exr.at(8, 8, 0), 0.0f);
        for (const float v : r.exr.rgb) ASSERT_TRUE(std::isfinite(v));
    }
    const long count = std::stol(line.substr(std::string("WARNING: ").size()));
    EXPECT_GT(count, 4 * 16 * 14);
    EXPECT_LE(count, 4 * 16 * 16);
    EXPECT_EQ(render(scene, {"-j", "2"}, 16).run.stderrText.find("WARNING"), std::string::npos);
}
