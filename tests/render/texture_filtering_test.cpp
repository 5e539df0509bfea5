// Filtered texture and bump-map lookups (-f) through the real qv binary: a
// checker floor seen towards the horizon, and a bump-mapped one, rendered
// with one ray per pixel come much closer to a heavily supersampled render
// without the flag than the unfiltered lookups do; on a plane, on triangles,
// on a mesh and in a mirror. The filtered picture is the same on any number
// of threads, in the classic mode and under -p, and the settings summary
// tells the flag only when it is given.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// A 64 x 64 checker of 8-pixel squares, black and white.
void writeChecker(const TempDir& dir) {
    Image checker(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double v = ((x / 8 + y / 8) % 2) == 0 ? 1.0 : 0.0;
            const double rgb[3] = {v, v, v};
            checker.setPixel(x, y, rgb);
        }
    ASSERT_EQ(checker.save(dir.file("checker.bmp").c_str()), 0);
}

// A quad 120 units across at y = 0 whose texture repeats once per unit.
const char* const kQuadObj =
    "v -60 0 60\nv 60 0 60\nv 60 0 -60\nv -60 0 -60\n"
    "vt 0 0\nvt 120 0\nvt 120 120\nvt 0 120\n"
    "f 1/1 2/2 3/3 4/4\n";

const char* const kHead =
    "#version QRBKX417FALL2005\n"
    "#background 0.3 0.4 0.6\n";

// Eye one unit above the floor, looking just below the horizon.
const char* const kLowView =
    "#ambient 0.2 0.2 0.2\n"
    "#camera 0 1 0  0 -0.08 -1  0 1 0  25\n"
    "#light_dir -n sun -- 0.8 0.8 0.8  0 -1 -0.3\n"
    "#material -n floor -t checker.bmp --\n"
    "  0.3 0.3 0.3  0.7 0.7 0.7  0 0 0  0 0 0  0 0 1\n";

struct Floor {
    const char* what;
    std::string scene;
    std::vector<std::string> flags;
};

std::vector<Floor> floors() {
    const std::string low = std::string(kHead) + kLowView;
    return {
        {"a plane", low + "#plane -m floor -t -- 0 0 0  0 1 0\n#rayfile_end\n", {}},
        {"two triangles",
         low + "#triangle -m floor -t --  -60 0 60  0 0   60 0 60  120 0   60 0 -60  120 120\n"
               "#triangle -m floor -t --  -60 0 60  0 0   60 0 -60  120 120   -60 0 -60  0 120\n#rayfile_end\n",
         {}},
        {"a mesh", low + "#mesh -m floor -f quad.obj --\n#rayfile_end\n", {}},
        // Seen in a mirror above it: the mirrored rays carry the footprint.
        {"a plane in a mirror",
         std::string(kHead) +
             "#ambient 0.9 0.9 0.9\n"
             "#camera 0 1 0  0 0.08 -1  0 1 0  25\n"
             "#material -n floor -t checker.bmp --\n  1 1 1  0 0 0  0 0 0  0 0 0  0 0 1\n"
             "#material -n mirror --\n  0 0 0  0 0 0  1 1 1  0 0 0  0 0 1\n"
             "#plane -m floor -t -- 0 0 0  0 1 0\n"
             "#plane -m mirror -- 0 2 0  0 -1 0\n#rayfile_end\n",
         {"-r", "1"}},
        // Gentle relief drawn small (-su, -sv), seen from above: the bump map's
        // slopes filtered over the footprint.
        {"a bump-mapped plane",
         std::string(kHead) +
             "#ambient 0.1 0.1 0.1\n"
             "#camera 0 1 0  0 -1 -0.6  0 1 0  25\n"
             "#light_dir -n sun -- 0.9 0.9 0.9  0.3 -1 -0.6\n"
             "#material -n floor -u checker.bmp -su 8 -sv 8 --\n  0.2 0.2 0.2  0.7 0.7 0.7  0 0 0  0 0 0  0 0 1\n"
             "#plane -m floor -u 0.05 -- 0 0 0  0 1 0\n#rayfile_end\n",
         {"-b"}},
    };
}

// Renders the scene at 160 x 120 into a BMP file and reads it back.
std::vector<double> render(const TempDir& dir, const std::string& scene, const std::vector<std::string>& flags,
                           const std::string& name) {
    const std::string out = dir.file(name + ".bmp");
    std::vector<std::string> args = {"-I", "-Q", "-s", dir.file("scene.ray"), "-d", out, "-z", "160", "120"};
    args.insert(args.end(), flags.begin(), flags.end());
    dir.write("scene.ray", scene);
    const RunResult run = runQv(args);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    const Image image(out.c_str());
    std::vector<double> values;
    if (!image.isValid()) return values;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Image::Pixel p = image.getPixel(x, y);
            values.insert(values.end(), {p[0], p[1], p[2]});
        }
    return values;
}

double rmse(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size() || a.empty()) return HUGE_VAL;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / a.size());
}

std::vector<std::string> with(std::vector<std::string> flags, const std::vector<std::string>& more) {
    flags.insert(flags.end(), more.begin(), more.end());
    return flags;
}

TEST(TextureFiltering, OneRayPerPixelComesCloseToTheSupersampledPicture) {
    const TempDir dir;
    writeChecker(dir);
    dir.write("quad.obj", kQuadObj);
    for (const Floor& floor : floors()) {
        SCOPED_TRACE(floor.what);
        const std::vector<double> reference = render(dir, floor.scene, with(floor.flags, {"-j", "8"}), "reference");
        const std::vector<double> plain = render(dir, floor.scene, floor.flags, "plain");
        const std::vector<double> filtered = render(dir, floor.scene, with(floor.flags, {"-f"}), "filtered");
        const double unfilteredError = rmse(plain, reference);
        const double filteredError = rmse(filtered, reference);
        // Measured: 0.15 to 0.2 of the unfiltered error.
        EXPECT_LT(filteredError, 0.5 * unfilteredError) << filteredError << " against " << unfilteredError;
    }
}

TEST(TextureFiltering, TheFilteredPictureIsTheSameOnAnyNumberOfThreads) {
    const TempDir dir;
    writeChecker(dir);
    dir.write("quad.obj", kQuadObj);
    // Textured and bump-mapped shapes of every kind, a mirror and glass.
    const std::string scene = std::string(kHead) +
                              "#ambient 0.2 0.2 0.2\n"
                              "#camera 0 1.5 6  0 -0.2 -1  0 1 0  30\n"
                              "#light_point -n lamp -- 0.9 0.9 0.9  3 6 4  1 0 0\n"
                              "#material -n check -t checker.bmp -u checker.bmp -su 3 -tr 20 --\n"
                              "  0.3 0.3 0.3  0.7 0.7 0.7  0.1 0.1 0.1  0 0 0  0.3 0 1\n"
                              "#material -n mirror --\n  0 0 0  0.1 0.1 0.1  0.8 0.8 0.8  0 0 0  0.9 0 1\n"
                              "#material -n glass --\n  0 0 0  0 0 0  0.4 0.4 0.4  0 0 0  0.9 0.6 1.5\n"
                              "#plane -m check -t -u 0.2 -- 0 0 0  0 1 0\n"
                              "#mesh -m check -f quad.obj --\n"
                              "#sphere -m check -t -u 0.5 -- -1.5 0.7 0  0.7\n"
                              "#sphere -m mirror -- 0.3 0.7 -1  0.7\n"
                              "#sphere -m glass -- 1.6 0.6 1  0.6\n"
                              "#box -m check -t -- 2.5 0.5 -3  1 1 1\n"
                              "#cylinder -m check -t -- -3 0 -3  0.5 1.5\n"
                              "#rayfile_end\n";
    const std::vector<std::vector<std::string>> modes = {{"-r", "3", "-j", "2", "-b"}, {"-p", "-j", "2", "-b"}};
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(mode[0]);
        dir.write("scene.ray", scene);
        std::vector<std::string> bytes;
        for (const char* threads : {"1", "4"}) {
            const std::string out = dir.file(std::string("t") + threads + ".bmp");
            std::vector<std::string> args = {"-I", "-Q", "-s", dir.file("scene.ray"), "-d", out, "-z", "96", "64",
                                             "-f", "-t", threads};
            args.insert(args.end(), mode.begin(), mode.end());
            const RunResult run = runQv(args);
            ASSERT_EQ(run.status, 0) << run.stderrText;
            bytes.push_back(readFileBytes(out));
        }
        ASSERT_FALSE(bytes[0].empty());
        EXPECT_TRUE(bytes[0] == bytes[1]);
    }
}

TEST(TextureFiltering, TheSummaryTellsTheFlagOnlyWhenGiven) {
    const TempDir dir;
    writeChecker(dir);
    const std::string scene = std::string(kHead) + kLowView + "#plane -m floor -t -- 0 0 0  0 1 0\n#rayfile_end\n";
    const std::string line = "   texture filtering: on\n";
    for (const bool flag : {false, true}) {
        dir.write("scene.ray", scene);
        std::vector<std::string> args = {"-I", "-s", dir.file("scene.ray"), "-d", dir.file("out.png"), "-z", "8", "8"};
        if (flag) args.push_back("-f");
        const RunResult run = runQv(args);
        ASSERT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.stderrText.find(line) != std::string::npos, flag) << run.stderrText;
    }
}

}  // namespace
