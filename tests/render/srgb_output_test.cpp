// End to end: -g stores the sRGB encoding of the clamped linear colour in the
// picture (PNG with its sRGB chunk, BMP alike) and decodes texture bytes from
// sRGB before shading; without -g the picture holds the linear values and the
// PNG file has no such chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

double encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
double decode(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }
int byteOf(double v) { return static_cast<int>(std::floor(255 * v + 0.5)); }

// A triangle that fills the view, facing a light straight behind the eye:
// every pixel is the light times the surface colour (its texture's or
// DIFFUSE), nothing else.
std::string scene(const std::string& light, const std::string& diffuse, bool textured) {
    return "#version QRBKX417FALL2005\n"
           "#background 0 0 0\n"
           "#ambient 0 0 0\n"
           "#camera 0 0 5  0 0 -1  0 1 0  30\n"
           "#light_dir -- " + light + "  0 0 -1\n"
           "#material -n m" + std::string(textured ? " -t level.png" : "") + " -- 0 0 0  " + diffuse +
           "  0 0 0  0 0 0  0 0 1\n"
           "#triangle -m m -t -- -100 -100 0  0.5 0.5  100 -100 0  0.5 0.5  0 100 0  0.5 0.5\n"
           "#rayfile_end\n";
}

// Whether the PNG file holds a chunk of the given type.
bool hasChunk(const std::string& png, const std::string& type) { return png.find(type) != std::string::npos; }

TEST(SrgbOutput, EncodesTheLinearColourAndDecodesTextures) {
    TempDir dir;
    {
        // A 2 x 2 texture of one level: every sample is that level.
        Image level(2, 2);
        const double value[3] = {188 / 255.0, 60 / 255.0, 240 / 255.0};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) level.setPixel(x, y, value);
        CaptureStderr quiet;
        ASSERT_EQ(level.save(dir.file("level.png").c_str()), 0);
    }
    const double texture[3] = {188 / 255.0, 60 / 255.0, 240 / 255.0};
    const double light = 0.5;
    const double diffuse[3] = {0.3, 0.02, 1.0};
    const struct {
        const char* label;
        bool srgb;
        bool textured;
        const char* destination;
    } cases[] = {
        {"linear_colour", false, false, "out.png"}, {"srgb_colour", true, false, "out.png"},
        {"linear_texture", false, true, "out.png"}, {"srgb_texture", true, true, "out.png"},
        {"srgb_colour_bmp", true, false, "out.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dir.write("s.ray", scene("0.5 0.5 0.5", "0.3 0.02 1", c.textured));
        std::vector<std::string> args = {"-I", "-Q", "-s", "s.ray", "-d", c.destination, "-z", "6", "4"};
        if (c.srgb) args.push_back("-g");
        const RunResult run = runQv(args, "", dir.path());
        ASSERT_EQ(run.status, 0) << run.stderrText;
        EXPECT_EQ(run.stderrText, std::string(c.destination[4] == 'p' ? "Writing PNG " : "Writing BMP ") +
                                      c.destination + "\n");

        CaptureStderr quiet;
        const Image picture(dir.file(c.destination).c_str());
        ASSERT_TRUE(picture.isValid());
        for (int channel = 0; channel < 3; ++channel) {
            const double surface = c.textured ? (c.srgb ? decode(texture[channel]) : texture[channel]) : diffuse[channel];
            const double linear = light * surface;
            const int expected = byteOf(c.srgb ? encode(linear) : linear);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x)
                    ASSERT_EQ(byteOf(picture.getPixel(x, y)[channel]), expected) << x << "," << y << " " << channel;
        }
        if (c.destination[4] == 'p') {
            const std::string png = readFileBytes(dir.file(c.destination));
            EXPECT_EQ(hasChunk(png, "sRGB"), c.srgb);
            EXPECT_EQ(hasChunk(png, "gAMA"), c.srgb);
        }
    }
}

}  // namespace
