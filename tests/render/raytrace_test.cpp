// The render loop: camera set-up and pixel centres, row order, progress.
#include "render/raytrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "image/image.h"
#include "render/render_testing.h"
#include "scene/ray_file.h"
#include "support/capture.h"

namespace {

int displayCalls = 0;
void countDisplay() { ++displayCalls; }

// Uninstalls the counting display routine however the test ends.
struct DisplayRoutineGuard {
    DisplayRoutineGuard() {
        displayCalls = 0;
        setDisplayRoutine(countDisplay);
    }
    ~DisplayRoutineGuard() { setDisplayRoutine(nullptr); }
};

const char* kEmpty = "#camera 0 0 5  0 0 -1  0 1 0  30\n#background 0.5 0.5 0.5\n";

}  // namespace

using RenderLoop = RenderTest;

TEST_F(RenderLoop, ProgressDotsOnTheConsole) {
    SceneRead read = scene(kEmpty);
    renderOptions->quiet = false;
    const int rows[] = {1, 10, 100, 300, 1000};
    const int dots[] = {1, 9, 45, 63, 74};
    for (int k = 0; k < 5; ++k) {
        Image image(1, rows[k]);
        CaptureStderr capture;
        raytrace(*read.scene, image);
        EXPECT_EQ(capture.text(), std::string(dots[k], '.')) << rows[k] << " rows";
    }
}

TEST_F(RenderLoop, QuietPrintsNothing) {
    SceneRead read = scene(kEmpty);
    Image image(1, 300);
    CaptureStderr capture;
    raytrace(*read.scene, image);
    EXPECT_EQ(capture.text(), "");
}

TEST_F(RenderLoop, ProgressiveDisplayRedrawsAfterEveryRowAndPrintsNoDots) {
    SceneRead read = scene(kEmpty);
    renderOptions->progressiveDisplay = true;
    renderOptions->quiet = false;
    DisplayRoutineGuard guard;
    Image image(3, 7);
    CaptureStderr capture;
    raytrace(*read.scene, image);
    EXPECT_EQ(displayCalls, 7);
    EXPECT_EQ(capture.text(), "");

    // Without a routine installed nothing is called, and still no dots.
    setDisplayRoutine(nullptr);
    CaptureStderr second;
    raytrace(*read.scene, image);
    EXPECT_EQ(second.text(), "");
}

TEST_F(RenderLoop, EmptySceneIsAllBackgroundAndEveryPixelIsOverwritten) {
    SceneRead read = scene(kEmpty);
    Image image(4, 3);
    const double white[3] = {1, 1, 1};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) image.setPixel(x, y, white);
    raytrace(*read.scene, image);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixelBytes(image, x, y), (std::array<int, 3>{128, 128, 128}));
}

TEST_F(RenderLoop, PixelCentresTopRowFirst) {
    // A 3 x 3 view with a 45 degree half-height angle puts the image plane
    // 1.5 pixels in front of the eye. The centre of the top-left pixel is
    // then at right -1, up +1 and 1.5 ahead: a small emitter on that line
    // lights pixel (0, 0) and nothing else. The eye sits off the origin and
    // looks along -x with up +z, so right is direction x up = (0, 1, 0).
    const Vector3 eyeToPixel = Vector3(-1.5, -1, 1).normalizedCopy();  // 1.5 ahead, 1 left, 1 up
    const Point3 eye(2, 1, -1);
    const Point3 target = eye + eyeToPixel * 10.0;
    std::ostringstream text;
    text.precision(17);
    text << "#camera 2 1 -1  -1 0 0  0 0 1  45\n"
         << "#material -n glow -- 0 0 0  0 0 0  0 0 0  1 1 1  0 0 1\n"
         << "#sphere -m glow -- " << target[0] << ' ' << target[1] << ' ' << target[2] << " 0.2\n";
    SceneRead read = scene(text.str());
    Image image(3, 3);
    raytrace(*read.scene, image);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const int expected = (x == 0 && y == 0) ? 255 : 0;
            EXPECT_EQ(pixelBytes(image, x, y)[0], expected) << x << ", " << y;
        }
}

TEST_F(RenderLoop, OnePixelLooksAlongTheViewingDirection) {
    // An emitter exactly ahead, small enough that any tilt of the one ray
    // would miss it.
    SceneRead read = scene("#camera 0 0 0  0.6 0.8 0  0 0 1  10\n"
                           "#material -n glow -- 0 0 0  0 0 0  0 0 0  1 1 1  0 0 1\n"
                           "#sphere -m glow -- 60 80 0 0.001\n");
    Image image(1, 1);
    raytrace(*read.scene, image);
    EXPECT_EQ(pixelBytes(image, 0, 0), (std::array<int, 3>{255, 255, 255}));
}

TEST_F(RenderLoop, AnImageWithoutARasterIsLeftAlone) {
    SceneRead read = scene(kEmpty);
    Image image(0, 0);
    ASSERT_FALSE(image.isValid());
    raytrace(*read.scene, image);  // must not write anywhere
    SUCCEED();
}

TEST_F(RenderLoop, AHugeRecursiveDepthInsideAMirrorEndsAtTheDepthLimit) {
    // Inside a perfect mirror the reflected rays go on until the depth ends
    // them; a depth of a hundred million must not overflow the stack.
    SceneRead read = scene("#camera 0 0 0  0 0 -1  0 1 0  30\n"
                           "#material -n mirror -- 0 0 0  0 0 0  1 1 1  0 0 0  0 0 1\n"
                           "#sphere -m mirror -- 0 0 0 5\n");
    renderOptions->recursiveDepth = 100000000;
    Image image(2, 2);
    raytrace(*read.scene, image);
    EXPECT_EQ(pixelBytes(image, 1, 1), (std::array<int, 3>{0, 0, 0}));
}
