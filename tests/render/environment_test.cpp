// The environment (#environment -f image -- strength) through the real
// reader and the real qv binary: a picture of one colour is the uniform
// background, in the ray tracer exactly and under -p within the noise; a
// white surface in it vanishes; drawing directions from the picture gives
// the light that the paths' own directions find, with less noise where the
// light comes from a small bright part; the directive is written back and
// named in the summary; bad directives get one line each.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "lexer/paths.h"
#include "render/path_integrator.h"
#include "render/render_testing.h"
#include "render/renderer.h"
#include "scene/ray_file.h"
#include "scene/scene_reading.h"
#include "support/exr_files.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// A width x height picture of one colour, or with a bright square of
// `side` pixels around (x, y).
std::vector<float> picture(int width, int height, const Color3& colour, int x = -1, int y = -1, int side = 0,
                           float bright = 0.0f) {
    std::vector<float> rgb;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const bool sun = i >= x && i < x + side && j >= y && j < y + side;
            for (int c = 0; c < 3; ++c) rgb.push_back(sun ? bright : static_cast<float>(colour[c]));
        }
    return rgb;
}

const std::string kCamera = "#camera 0 0 6  0 0 -1  0 1 0  20\n";

std::string material(const std::string& name, const std::string& diffuse, const std::string& specular = "0 0 0") {
    return "#material -n " + name + " -- 0 0 0  " + diffuse + "  " + specular + "  0 0 0  0 0 1\n";
}

// The film of a render in this process (for the switch of the
// environment's sampling, which no flag reaches).
std::vector<float> film(const RayFile& scene, int size) {
    Renderer renderer(scene, *renderOptions, size, size);
    Image image(size, size);
    EXPECT_TRUE(image.keepLinear());
    renderer.markEncoding(image);
    renderer.renderRows(image, 0, size, [](int, std::string&) {});
    return std::vector<float>(image.linear(), image.linear() + image.byteCount());
}

double mean(const std::vector<float>& values) {
    double sum = 0.0;
    for (const float v : values) sum += v;
    return sum / values.size();
}

double rmse(const std::vector<float>& values, const std::vector<float>& reference) {
    double sum = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) sum += (values[i] - reference[i]) * (values[i] - reference[i]);
    return std::sqrt(sum / values.size());
}

using EnvironmentTest = RenderTest;

}  // namespace

// The ray tracer: rays that leave the scene (from the camera and from the
// mirror) see the picture's colour, which is the background's; the bytes
// are the same. Under -p: the pixels that see it straight are the same
// values, the lit ones the same within the noise of their paths.
TEST(Environment, OfOneColourIsTheUniformBackground) {
    TempDir dir;
    const Color3 colour(0.5, 0.25, 0.125);  // exact in half floats
    ASSERT_TRUE(writeExr(dir.file("sky.exr"), 8, 4, picture(8, 4, colour), Imf::HALF));
    const std::string shapes = material("m", "0.7 0.7 0.7") + material("mirror", "0.1 0.1 0.1", "0.8 0.8 0.8") +
                               "#light_point -- 1 1 1  2 3 6  1 0 0\n#sphere -m m -- -0.7 0 0  0.6\n"
                               "#sphere -m mirror -- 0.7 0 0  0.6\n#rayfile_end\n";
    dir.write("sky.ray", "#version QRBKX417FALL2002\n" + kCamera + "#environment -f sky.exr -- 1\n" + shapes);
    dir.write("flat.ray", "#version QRBKX417FALL2002\n" + kCamera + "#background 0.5 0.25 0.125\n" + shapes);
    const auto run = [&](const char* scene, const char* destination, std::vector<std::string> flags) {
        std::vector<std::string> args = {"-I", "-Q", "-s", scene, "-d", destination, "-z", "24", "24"};
        args.insert(args.end(), flags.begin(), flags.end());
        const RunResult result = runQv(args, "", dir.path());
        EXPECT_EQ(result.status, 0) << result.stderrText;
        EXPECT_EQ(result.stderrText.find("ERROR"), std::string::npos) << result.stderrText;
        return readFileBytes(dir.file(destination));
    };
    const std::string skyBytes = run("sky.ray", "sky.png", {"-r", "2", "-j", "2"});
    EXPECT_FALSE(skyBytes.empty());
    EXPECT_TRUE(skyBytes == run("flat.ray", "flat.png", {"-r", "2", "-j", "2"}));

    run("sky.ray", "sky.exr.out.exr", {"-p", "-j", "6"});
    run("flat.ray", "flat.exr.out.exr", {"-p", "-j", "6"});
    const ExrPicture sky = readExr(dir.file("sky.exr.out.exr"));
    const ExrPicture flat = readExr(dir.file("flat.exr.out.exr"));
    ASSERT_EQ(sky.rgb.size(), flat.rgb.size());
    ASSERT_EQ(sky.rgb.size(), 24u * 24u * 3u);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(sky.at(0, 0, c), static_cast<float>(colour[c]));
    EXPECT_LT(rmse(sky.rgb, flat.rgb), 0.03);
    EXPECT_NEAR(mean(sky.rgb), mean(flat.rgb), 0.005);
}

// A white sphere in an environment of one colour vanishes; in a dark one
// with a small bright sun, drawing the environment's directions (with the
// surface's, by multiple importance) and the surface's directions alone
// give the same light, the first with far less noise.
TEST_F(EnvironmentTest, DrawnDirectionsGiveTheLightOfTheSurfacesOwnWithLessNoise) {
    ASSERT_TRUE(writeExr(dir_.file("grey.exr"), 16, 8, picture(16, 8, Color3(0.6, 0.6, 0.6))));
    ASSERT_TRUE(writeExr(dir_.file("patch.exr"), 64, 32, picture(64, 32, Color3(0.02, 0.02, 0.02), 28, 8, 4, 40.0f)));
    ASSERT_TRUE(writeExr(dir_.file("sun.exr"), 64, 32, picture(64, 32, Color3(0.02, 0.02, 0.02), 28, 9, 1, 600.0f)));
    renderOptions->pathTracing = true;
    renderOptions->recursiveDepth = kPathTracingDepth;

    const SceneRead furnace = scene(kCamera + "#environment -f grey.exr -- 1\n" + material("white", "1 1 1") +
                                    "#sphere -m white -- 0 0 0  1.5\n");
    renderOptions->jitterRays = 8;
    const std::vector<float> grey = film(*furnace.scene, 16);
    EXPECT_LT(rmse(grey, std::vector<float>(grey.size(), 0.6f)), 0.02);
    EXPECT_NEAR(mean(grey), 0.6, 0.002);

    // A patch of 4 x 4 pixels, 1 % of the sphere of directions: the paths'
    // own directions find it often enough to settle its light.
    const auto sunlit = [&](const char* file) {
        return scene(kCamera + "#environment -f " + file + " -- 1\n" + material("m", "0.8 0.8 0.8") +
                     "#sphere -m m -- 0 0 0  1.5\n");
    };
    const SceneRead patch = sunlit("patch.exr");
    renderOptions->jitterRays = 64;
    const std::vector<float> patchDrawn = film(*patch.scene, 24);
    PathIntegrator::setEnvironmentSampling(false);
    const std::vector<float> patchFound = film(*patch.scene, 24);
    PathIntegrator::setEnvironmentSampling(true);
    EXPECT_NEAR(mean(patchFound), mean(patchDrawn), 0.02 * mean(patchDrawn));

    // A sun of one pixel, 0.06 % of the sphere of directions: at 16 paths a
    // pixel, drawing from the picture finds it every time, the paths alone
    // rarely and then brightly.
    const SceneRead sun = sunlit("sun.exr");
    renderOptions->jitterRays = 32;
    const std::vector<float> reference = film(*sun.scene, 24);
    renderOptions->jitterRays = 4;
    const std::vector<float> drawn = film(*sun.scene, 24);
    PathIntegrator::setEnvironmentSampling(false);
    const std::vector<float> found = film(*sun.scene, 24);
    PathIntegrator::setEnvironmentSampling(true);
    EXPECT_NEAR(mean(drawn), mean(reference), 0.02 * mean(reference));
    const double drawnError = rmse(drawn, reference);
    const double foundError = rmse(found, reference);
    EXPECT_GT(foundError, 2.0 * drawnError);
}

// The directive is written back with the picture's absolute path and its
// strength, and the settings summary names it.
TEST(Environment, IsWrittenBackAndNamedInTheSummary) {
    TempDir dir;
    ASSERT_TRUE(writeExr(dir.file("sky.exr"), 8, 4, picture(8, 4, Color3(1, 1, 1))));
    const std::string text = "#version QRBKX417FALL2002\n" + kCamera + "#environment -f sky.exr -- 2.5\n#rayfile_end\n";
    const SceneRead read = readSceneText(dir, text);
    ASSERT_FALSE(read.failed) << read.messages;
    const std::string written = writeScene(*read.scene);
    const std::string line = "#environment -f " + canonicalPath(dir.file("sky.exr")) + " -- 2.5\n";
    EXPECT_NE(written.find(line), std::string::npos) << written;
    dir.write("again.ray", written);
    const SceneRead again = readSceneFile(dir.file("again.ray"));
    EXPECT_FALSE(again.failed) << again.messages;
    EXPECT_NE(writeScene(*again.scene).find(line), std::string::npos);

    dir.write("s.ray", text);
    const RunResult run = runQv({"-I", "-s", "s.ray", "-d", "out.png", "-z", "4", "4"}, "", dir.path());
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stderrText.find("         environment: " + canonicalPath(dir.file("sky.exr")) +
                                  ": 8 x 4 pixels, strength 2.5\n"),
              std::string::npos)
        << run.stderrText;
    // The picture is one of the scene's inputs, never written over.
    const RunResult over = runQv({"-I", "-Q", "-s", "s.ray", "-d", "sky.exr", "-z", "4", "4"}, "", dir.path());
    EXPECT_EQ(over.status, 255);
    EXPECT_EQ(over.stderrText,
              "ERROR: destination sky.exr is the same file as the environment image ./sky.exr; nothing was rendered\n");
}

// Each bad directive gets its line with its place, and the scene is not
// rendered; the lines that follow a directive that could not be read at all
// are the scene reader's usual ones.
TEST(Environment, BadDirectivesAreToldWithTheirPlace) {
    TempDir dir;
    ASSERT_TRUE(writeExr(dir.file("sky.exr"), 8, 4, picture(8, 4, Color3(1, 1, 1))));
    dir.write("notes.txt", "not a picture\n");
    // Headers of pictures larger than the budget for textures and bump maps
    // (4096 MB at 16 bytes a pixel): nothing past them is read.
    dir.write("huge.hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20000 +X 20000\n");
    {
        Imf::Header header(20000, 20000);
        header.channels().insert("R", Imf::Channel(Imf::HALF));
        Imf::OutputFile file(dir.file("huge.exr").c_str(), header);
    }
    const std::string cut = readFileBytes(dir.file("sky.exr"));
    dir.write("cut.exr", cut.substr(0, cut.size() - 40));
    const struct Case {
        const char* directive;
        std::string line;
    } cases[] = {
        {"#environment -f missing.exr -- 1",
         "ERROR: Environment: couldn't open image ./missing.exr: No such file or directory\n  --> scene.ray:3:"},
        {"#environment -f notes.txt -- 1",
         "ERROR: Environment: image ./notes.txt is not an OpenEXR or Radiance HDR file\n  --> scene.ray:3:"},
        {"#environment -f cut.exr -- 1", "ERROR: Environment: image ./cut.exr not read: "},
        {"#environment -f sky.exr -- -0.5",
         "ERROR: Environment: strength -0.5: it must be a finite number of at least 0\n  --> scene.ray:3:"},
        {"#environment -f sky.exr -- 1e999", "ERROR: expected double, got 1e999\n  --> scene.ray:3:"},
        {"#environment -f huge.hdr -- 1",
         "ERROR: Environment: image ./huge.hdr of 20000 x 20000 pixels does not fit in the 4096 MB left of the 4096 "
         "MB for textures and bump maps (16 bytes a pixel)\n  --> scene.ray:3:"},
        {"#environment -f huge.exr -- 1",
         "ERROR: Environment: image ./huge.exr of 20000 x 20000 pixels does not fit in the 4096 MB left of the 4096 "
         "MB for textures and bump maps (16 bytes a pixel)\n  --> scene.ray:3:"},
        {"#environment -- 1", "ERROR: missing required flag: -f\n  --> scene.ray:3:"},
        {"#environment -f -- 1", "ERROR: unexpected symbol: 1\n  --> scene.ray:3:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directive);
        dir.write("scene.ray", "#version QRBKX417FALL2002\n" + kCamera + c.directive + "\n#rayfile_end\n");
        const RunResult run = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "out.png", "-z", "4", "4"}, "", dir.path());
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.stderrText.rfind("ERROR: ", 0), 0u) << run.stderrText;
        EXPECT_EQ(run.stderrText.find(c.line), 0u) << run.stderrText;
        EXPECT_NE(run.stderrText.find("nothing was rendered"), std::string::npos);
        EXPECT_FALSE(std::ifstream(dir.file("out.png")).good());
    }
}
