// The preview draws every kind of shape where the ray tracer puts it: each
// shape glows in a colour of its own (emission only, no lights), so the ray
// traced picture and the preview show the same flat colours, and a point
// well inside each shape in the traced picture must have that shape's colour
// in the window too. A mesh whose file has materials glows in each of them.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/run_qv.h"
#include "viewer/window_testing.h"

namespace {

const char* const kShapesScene =
    "#version QRBKX417FALL2002\n"
    "#background 0 0 0\n"
    "#camera 0 0 14  0 0 -1  0 1 0  30\n"
    "#ambient 0 0 0\n"
    "#material -n red -- 0 0 0  0 0 0  0 0 0  1 0 0  0 0 1\n"
    "#material -n green -- 0 0 0  0 0 0  0 0 0  0 1 0  0 0 1\n"
    "#material -n blue -- 0 0 0  0 0 0  0 0 0  0 0 1  0 0 1\n"
    "#material -n yellow -- 0 0 0  0 0 0  0 0 0  1 1 0  0 0 1\n"
    "#material -n magenta -- 0 0 0  0 0 0  0 0 0  1 0 1  0 0 1\n"
    "#material -n cyan -- 0 0 0  0 0 0  0 0 0  0 1 1  0 0 1\n"
    "#material -n white -- 0 0 0  0 0 0  0 0 0  1 1 1  0 0 1\n"
    "#material -n orange -- 0 0 0  0 0 0  0 0 0  1 0.5 0  0 0 1\n"
    "#sphere -m red -- -4 2 0  1.2\n"
    "#triangle -m green -- -1.5 0.8 0  1.5 0.8 0  0 3.5 0\n"
    "#box -m blue -- 4 2 0  2 2 2\n"
    "#cylinder -m yellow -c -- -4 -2.5 -1  1.2 2\n"
    "#cone -m magenta -c -- 0 -2.5 -1  1.4 2\n"
    "#group_begin -- 1 0 0 4  0 1 0 -2.5  0 0 1 0  0 0 0 1\n"
    "  #torus -m cyan -- 0 0 0  1.2 0.5\n"
    "#group_end\n"
    "#mesh -m white -f square.obj --\n"
    "#mesh -m white -f duo.obj --\n"
    "#plane -m orange -- 0 0 -3  0 0 1\n"
    "#rayfile_end\n";

// A square of two triangles above the other shapes, for the mesh.
const char* const kSquareObj = "v -1 5 0\nv 1 5 0\nv 1 7 0\nv -1 7 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n";

// Two squares below the other shapes under materials of their own, for a
// mesh drawn in the materials of its file.
const char* const kDuoObj =
    "mtllib duo.mtl\nv -3 -7 0\nv -1 -7 0\nv -1 -5 0\nv -3 -5 0\nv 1 -7 0\nv 3 -7 0\nv 3 -5 0\nv 1 -5 0\n"
    "usemtl violet\nf 1 2 3 4\nusemtl azure\nf 5 6 7 8\n";
const char* const kDuoMtl =
    "newmtl violet\nKa 0 0 0\nKd 0 0 0\nKe 0.5 0 1\nnewmtl azure\nKa 0 0 0\nKd 0 0 0\nKe 0 0.5 1\n";

struct ShapeColour {
    const char* shape;
    std::array<int, 3> rgb;
};

const ShapeColour kColours[] = {
    {"sphere", {255, 0, 0}},    {"triangle", {0, 255, 0}},  {"box", {0, 0, 255}},
    {"cylinder", {255, 255, 0}}, {"cone", {255, 0, 255}}, {"torus", {0, 255, 255}},
    {"mesh", {255, 255, 255}}, {"plane", {255, 128, 0}},
    {"mesh material violet", {128, 0, 255}}, {"mesh material azure", {0, 128, 255}},
};

bool sameColour(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

std::array<int, 3> imagePixel(const Image& image, int x, int y) {
    const Image::Pixel p = image.getPixel(x, y);
    return {Image::quantize(p[0], 8), Image::quantize(p[1], 8), Image::quantize(p[2], 8)};
}

// A pixel of the colour whose whole 7 x 7 neighbourhood has that colour too,
// as near as possible to the centre of all pixels of the colour; (-1, -1)
// when there is none.
std::array<int, 2> innerPixel(const Image& image, const std::array<int, 3>& rgb) {
    const int w = image.width();
    const int h = image.height();
    auto matches = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && sameColour(imagePixel(image, x, y), rgb, 0);
    };
    long sumX = 0, sumY = 0, count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (matches(x, y)) sumX += x, sumY += y, ++count;
    if (count == 0) return {-1, -1};
    const double cx = double(sumX) / count, cy = double(sumY) / count;
    std::array<int, 2> best{-1, -1};
    double bestDistance = 1e300;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool inside = true;
            for (int dy = -3; dy <= 3 && inside; ++dy)
                for (int dx = -3; dx <= 3 && inside; ++dx) inside = matches(x + dx, y + dy);
            const double distance = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (inside && distance < bestDistance) bestDistance = distance, best = {x, y};
        }
    return best;
}

using ShapesPreviewWindowTest = WindowTest;

TEST_F(ShapesPreviewWindowTest, EveryShapeIsDrawnWhereTheRayTracerPutsIt) {
    dir_.write("square.obj", kSquareObj);
    dir_.write("duo.obj", kDuoObj);
    dir_.write("duo.mtl", kDuoMtl);
    const std::string scene = dir_.write("shapes.ray", kShapesScene);
    const std::string traced = dir_.file("traced.bmp");
    const RunResult batch = runQv({"-I", "-Q", "-s", scene, "-d", traced});
    ASSERT_EQ(batch.status, 0) << batch.stderrText;
    const Image image(traced.c_str());
    ASSERT_TRUE(image.isValid());

    std::vector<std::array<int, 2>> points;
    for (const ShapeColour& colour : kColours) {
        points.push_back(innerPixel(image, colour.rgb));
        ASSERT_GE(points.back()[0], 0) << "the ray tracer shows no " << colour.shape;
    }

    auto qv = startQv({"-s", scene});
    ASSERT_TRUE(qv->waitForSize(300, 300)) << qv->errorText();
    auto showsAll = [&](const Screenshot& shot) {
        if (!shot.valid()) return false;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (!sameColour(shot.pixel(points[i][0], points[i][1]), kColours[i].rgb, 40)) return false;
        return true;
    };
    const Screenshot shot = waitForPicture(*qv, showsAll);
    ASSERT_TRUE(shot.valid());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::array<int, 3> seen = shot.pixel(points[i][0], points[i][1]);
        EXPECT_TRUE(sameColour(seen, kColours[i].rgb, 40))
            << kColours[i].shape << " at (" << points[i][0] << ", " << points[i][1] << ") shows " << seen[0] << " "
            << seen[1] << " " << seen[2];
    }
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

}  // namespace
