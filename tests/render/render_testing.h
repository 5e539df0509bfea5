// Helpers for the render tests: fresh render options, scenes read through
// the real reader, and pixel bytes of a rendered image.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/options.h"
#include "image/image.h"
#include "math/tuple.h"
#include "scene/scene_reading.h"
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

inline void expectColorNear(const Color3& actual, const Color3& expected, double tolerance = 1e-12) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}
