// The interactive viewer in a real window under a private X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "viewer/window_testing.h"

namespace {

using ViewerWindowTest = WindowTest;

TEST_F(ViewerWindowTest, PreviewShowsTheSceneFollowsADragAndKeepsItsSize) {
    auto qv = startQv({"-s", scene_});
    ASSERT_TRUE(qv->waitForSize(300, 300)) << qv->errorText();

    const Screenshot first = waitForPicture(*qv, showsRedSphere);
    ASSERT_TRUE(showsRedSphere(first)) << qv->errorText();

    // A left drag to the right turns the view: the sphere leaves the centre.
    // The pointer moves in one step, so the first picture that shows the
    // turn is the last one, however long qv takes to draw it.
    qv->drag(1, 150, 150, 250, 150, 1);
    const Screenshot turned = waitForPicture(*qv, [&](const Screenshot& s) {
        return s.valid() && s.rgb != first.rgb && !isRed(s.pixel(150, 150));
    });
    EXPECT_NE(turned.rgb, first.rgb);
    EXPECT_FALSE(isRed(turned.pixel(150, 150)));

    // The window snaps back to the image size, showing the same picture.
    server_->xdotool({"windowsize", qv->windowId(), "200", "150"});
    EXPECT_TRUE(qv->waitForSize(300, 300));
    const Screenshot after = waitForPicture(*qv, [&](const Screenshot& s) { return s.rgb == turned.rgb; });
    EXPECT_EQ(after.rgb, turned.rgb);

    EXPECT_TRUE(qv->running());
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

class ViewerQuitKeyTest : public WindowTest, public testing::WithParamInterface<const char*> {};

TEST_P(ViewerQuitKeyTest, QuitsWithStatusZero) {
    auto qv = startQv({"-s", scene_});
    ASSERT_TRUE(qv->waitForSize(300, 300));
    qv->key("a");  // other keys do nothing
    qv->key(GetParam());
    EXPECT_EQ(qv->waitForExit(), 0) << qv->errorText();
}

INSTANTIATE_TEST_SUITE_P(Keys, ViewerQuitKeyTest, testing::Values("q", "Q"));

TEST_F(ViewerWindowTest, SmallSizesBecomeSixtyFour) {
    auto qv = startQv({"-s", scene_, "-z", "10", "10"});
    EXPECT_TRUE(qv->waitForSize(64, 64)) << qv->errorText();
    const Screenshot shot = waitForPicture(*qv, showsRedSphere);
    EXPECT_EQ(shot.width, 64);
    EXPECT_TRUE(showsRedSphere(shot));
}

TEST_F(ViewerWindowTest, MissingSourceStartsWithAnEmptyScene) {
    auto qv = startQv({"-s", dir_.file("missing.ray")});
    ASSERT_TRUE(qv->waitForText("ERROR: couldn't open " + dir_.file("missing.ray") + "\n"));
    EXPECT_TRUE(qv->waitForSize(300, 300));
    EXPECT_TRUE(qv->running());
}

// With a display, a batch mode word behind the first argument is an
// unrecognised flag whose message says where it belongs.
TEST_F(ViewerWindowTest, LaterModeWordIsRefusedWithAHint) {
    QvWindow qv(*server_, {"-s", scene_, "-I"}, dir_.path());
    EXPECT_EQ(qv.waitForExit(), 255);
    const std::string text = qv.errorText();
    EXPECT_EQ(text.substr(0, text.find("usage: ")),
              "ERROR: unrecognized flag: -I\n"
              "     : -I and --noninteractive choose batch mode only as the first argument\n");
}

}  // namespace

namespace {

// The number after the last "Focal distance " in the text, or -1.
double lastFocalDistance(const std::string& text) {
    const std::string marker = "Focal distance ";
    const std::size_t at = text.rfind(marker);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + marker.size());
}

// The f key focuses the lens on the surface under the pointer: the sphere's
// front, 4 units ahead of the eye at the window's centre; nothing in a
// corner. The Lens prompt then shows the focal distance and sets a new lens.
TEST_F(ViewerWindowTest, FKeyFocusesOnTheSurfaceUnderThePointer) {
    auto qv = startQv({"-s", scene_});
    ASSERT_TRUE(qv->moveToOrigin());
    ASSERT_TRUE(showsRedSphere(waitForPicture(*qv, showsRedSphere))) << qv->errorText();
    // The key goes to the window under the pointer.
    server_->xdotool({"mousemove", "--sync", "150", "150"});
    server_->xdotool({"key", "f"});
    ASSERT_TRUE(qv->waitForText("Focal distance ")) << qv->errorText();
    EXPECT_NEAR(lastFocalDistance(qv->errorText()), 4.0, 1e-3) << qv->errorText();
    server_->xdotool({"mousemove", "--sync", "5", "5"});
    server_->xdotool({"key", "f"});
    ASSERT_TRUE(qv->waitForText("Nothing under the pointer to focus on\n")) << qv->errorText();

    constexpr int kRender = 1, kLens = 8;
    ASSERT_TRUE(qv->chooseMenuEntry(kRender, kLens)) << qv->errorText();
    ASSERT_TRUE(qv->waitForText("New lens (aperture focal distance, aperture 0 for a pinhole) : "))
        << qv->errorText();
    EXPECT_NE(qv->errorText().find("Old lens : 0 4.0"), std::string::npos) << qv->errorText();
    qv->answer("0.2 3\n");
    ASSERT_TRUE(qv->waitForText("done!")) << qv->errorText();
    // Focusing again keeps the aperture.
    server_->xdotool({"mousemove", "--sync", "150", "150"});
    server_->xdotool({"key", "f"});
    ASSERT_TRUE(qv->waitForText("Focal distance ", 2)) << qv->errorText();
    ASSERT_TRUE(qv->chooseMenuEntry(kRender, kLens)) << qv->errorText();
    ASSERT_TRUE(qv->waitForText("Old lens : 0.2 4.0")) << qv->errorText();
    qv->answer("0.2 5\n");
    EXPECT_TRUE(qv->waitForText("done!", 2)) << qv->errorText();
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

// A left drag with Ctrl held turns the view about the surface under the
// pointer: the sphere's front stays at the centre and the sphere in view,
// where the same drag without Ctrl turns the sphere out of the centre.
TEST_F(ViewerWindowTest, CtrlDragOrbitsAboutTheSurfaceUnderThePointer) {
    auto qv = startQv({"-s", scene_});
    ASSERT_TRUE(qv->waitForSize(300, 300)) << qv->errorText();
    const Screenshot first = waitForPicture(*qv, showsRedSphere);
    ASSERT_TRUE(showsRedSphere(first)) << qv->errorText();

    server_->xdotool({"keydown", "ctrl"});
    qv->drag(1, 150, 150, 210, 130, 1);
    server_->xdotool({"keyup", "ctrl"});
    const Screenshot orbited =
        waitForPicture(*qv, [&](const Screenshot& s) { return s.valid() && s.rgb != first.rgb; });
    EXPECT_NE(orbited.rgb, first.rgb);
    EXPECT_TRUE(showsRedSphere(orbited));
    EXPECT_TRUE(isRed(orbited.pixel(150, 150)));
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

}  // namespace
