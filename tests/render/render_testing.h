// Helpers for the render tests: fresh render options, scenes read through
// the real reader, pixel bytes of a rendered image, and a small scene
// rendered by the real qv and read back by its two halves.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/options.h"
#include "image/image.h"
#include "math/tuple.h"
#include "scene/scene_reading.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

// Every test starts from the default options, rendering as batch mode does.
class RenderTest : public testing::Test {
protected:
    void SetUp() override {
        initRenderOptions();
        renderOptions->progressiveDisplay = false;
        renderOptions->quiet = true;
    }

    // Reads a version-2002 scene from its directives (without the version
    // line and the end); the read must succeed silently.
    SceneRead scene(const std::string& directives) {
        SceneRead read = readSceneText(dir_, "#version QRBKX417FALL2002\n" + directives + "#rayfile_end\n");
        EXPECT_FALSE(read.failed) << read.messages;
        EXPECT_EQ(read.messages, "");
        return read;
    }

    TempDir dir_;
};

// Red, green and blue bytes of pixel (x, y), y counted from the top.
inline std::array<int, 3> pixelBytes(const Image& image, int x, int y) {
    const Image::Pixel p = image.getPixel(x, y);
    return {Image::quantize(p[0], 8), Image::quantize(p[1], 8), Image::quantize(p[2], 8)};
}

// A scene rendered by qv at 8 x 4 pixels: how the run ended, the pixels at
// the middle of its left and of its right half, and the picture file's bytes
// (empty halves and bytes when no picture was written).
struct HalvesRun {
    RunResult result;
    std::array<int, 3> left{}, right{};
    std::string bytes;
};

// Writes sceneText to s.ray in dir and renders it to out.png, with -Q when quiet.
inline HalvesRun renderHalves(const TempDir& dir, const std::string& sceneText, bool quiet = true) {
    dir.write("s.ray", sceneText);
    std::vector<std::string> args = {"-I", "-s", "s.ray", "-d", "out.png", "-z", "8", "4"};
    if (quiet) args.insert(args.begin() + 1, "-Q");
    HalvesRun run;
    run.result = runQv(args, "", dir.path());
    CaptureStderr silent;
    const Image picture(dir.file("out.png").c_str());
    if (!picture.isValid()) return run;
    run.left = pixelBytes(picture, 1, 2);
    run.right = pixelBytes(picture, 6, 2);
    run.bytes = readFileBytes(dir.file("out.png"));
    return run;
}

inline void expectColorNear(const Color3& actual, const Color3& expected, double tolerance = 1e-12) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}
