// The live traced view in a real window under a private X server: its last
// pass is the batch picture of the camera the viewer reports, a drag starts
// a new picture and cancels a long pass, menu changes start again, Save
// Image saves the finished picture and Quit ends it at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "support/run_qv.h"
#include "viewer/window_testing.h"

namespace {

constexpr int kFile = 0, kRender = 1, kQuit = 5;
constexpr int kSaveImage = 2;
constexpr int kJittering = 2, kToggleLiveView = 7;

// A sphere over a floor under a round lamp: soft shadows for -h, edges for
// -j. The camera's vectors are exact, so the view traced before any move is
// the scene file's own.
const std::string kCameraLine = "#camera 0 0.5 6  0 0 -1  0 1 0  30\n";
const std::string kSceneHead =
    "#version QRBKX417FALL2002\n"
    "#background 0.1 0.1 0.4\n";
const std::string kSceneBody =
    "#light_point -r 0.8 -- 1 1 1  2 4 4  1 0 0\n"
    "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
    "#material -n grey -- 0.2 0.2 0.2  0.7 0.7 0.7  0 0 0  0 0 0  0 0 1\n"
    "#sphere -m red -- 0 0.4 0 1\n"
    "#box -m grey -- 0 -0.7 0  10 0.2 10\n"
    "#rayfile_end\n";

const std::string kWidth = "96";
const std::string kHeight = "72";

const std::string kFinished = "live view: first pass ";
const std::string kDragEnd = "s of dragging, ";

class LiveViewWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        liveScene_ = dir_.write("live.ray", kSceneHead + kCameraLine + kSceneBody);
    }

    // The batch picture of the scene through the camera (the numbers after
    // "#camera"; the scene's own when empty) with the flags.
    Image batch(const std::string& camera, const std::vector<std::string>& flags) {
        const std::string scene = camera.empty()
                                      ? liveScene_
                                      : dir_.write("camera.ray", kSceneHead + "#camera " + camera + "\n" + kSceneBody);
        const std::string out = dir_.file("batch.bmp");
        std::vector<std::string> args = {"-I", "-Q", "-s", scene, "-d", out, "-z", kWidth, kHeight, "-t", "1"};
        args.insert(args.end(), flags.begin(), flags.end());
        const RunResult run = runQv(args);
        EXPECT_EQ(run.status, 0) << run.stderrText;
        return Image(out.c_str());
    }

    // Waits until the window shows exactly the picture.
    static bool shows(const Screenshot& shot, const Image& picture) {
        if (!picture.isValid() || shot.width != picture.width() || shot.height != picture.height()) return false;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const Image::Pixel p = picture.getPixel(x, y);
                const std::array<int, 3> want = {Image::quantize(p[0], 8), Image::quantize(p[1], 8),
                                                 Image::quantize(p[2], 8)};
                if (shot.pixel(x, y) != want) return false;
            }
        return true;
    }
    bool waitUntilShown(const QvWindow& qv, const Image& picture) {
        return shows(waitForPicture(qv, [&](const Screenshot& s) { return shows(s, picture); }), picture);
    }

    // The camera at the end of the last line holding marker after offset.
    static std::string cameraAfter(const std::string& text, const std::string& marker, std::size_t from = 0) {
        const std::size_t line = text.rfind(marker);
        if (line == std::string::npos || line < from) return "";
        const std::size_t camera = text.find("camera ", line);
        const std::size_t end = text.find('\n', line);
        if (camera == std::string::npos || end == std::string::npos || camera > end) return "";
        return text.substr(camera + 7, end - camera - 7);
    }

    // Drags the camera; the camera the drag ended on.
    std::string drag(QvWindow& qv) {
        const std::size_t before = qv.errorText().size();
        qv.drag(1, 40, 36, 70, 30);
        EXPECT_TRUE(qv.waitForErrorText(
            [&](const std::string& text) { return !cameraAfter(text, kDragEnd, before).empty(); }))
            << qv.errorText();
        const std::string dragged = cameraAfter(qv.errorText(), kDragEnd, before);
        EXPECT_NE(dragged, "") << qv.errorText();
        return dragged;
    }

    std::string liveScene_;
    // Passes of 4, 16, 64, 256 and 1024 jittered rays a pixel on two
    // threads: the picture takes minutes.
    const std::vector<std::string> kLongPasses = {"-l", "-s", "live.ray", "-z", kWidth, kHeight,
                                                  "-t", "2", "-j", "32", "-h", "16"};
};

struct LiveRun {
    const char* threads;
    std::vector<std::string> flags;
};

class LiveViewThreads : public LiveViewWindowTest, public testing::WithParamInterface<LiveRun> {};

// Before and after a drag the last pass is the batch picture, byte for
// byte, on one thread and on several, in sRGB too.
TEST_P(LiveViewThreads, LastPassIsTheBatchPictureOfTheReportedCamera) {
    std::vector<std::string> flags = {"-j", "2", "-h", "4", "-r", "2"};
    flags.insert(flags.end(), GetParam().flags.begin(), GetParam().flags.end());
    std::vector<std::string> args = {"-l", "-s", liveScene_, "-z", kWidth, kHeight, "-t", GetParam().threads};
    args.insert(args.end(), flags.begin(), flags.end());
    auto qv = startQv(args);
    ASSERT_TRUE(qv->waitForText(kFinished)) << qv->errorText();
    EXPECT_TRUE(waitUntilShown(*qv, batch("", flags)));

    const std::size_t before = qv->errorText().size();
    const std::string dragged = drag(*qv);
    // The picture of the camera the drag ended on is finished (perhaps
    // before the button came up).
    EXPECT_TRUE(qv->waitForErrorText(
        [&](const std::string& text) { return cameraAfter(text, kFinished, before) == dragged; }))
        << qv->errorText();
    EXPECT_TRUE(waitUntilShown(*qv, batch(dragged, flags))) << dragged;
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

INSTANTIATE_TEST_SUITE_P(Threads, LiveViewThreads,
                         testing::Values(LiveRun{"1", {}}, LiveRun{"4", {}}, LiveRun{"4", {"-g"}}));

// A drag while a long anti-aliased pass runs: the next passes show the new
// camera long before the old camera's picture could have been finished.
TEST_F(LiveViewWindowTest, ADragCancelsALongPass) {
    auto qv = startQv(kLongPasses);
    // The first refining pass is the picture of -j 2 -h 4; the long passes
    // come next.
    ASSERT_TRUE(waitUntilShown(*qv, batch("", {"-j", "2", "-h", "4"}))) << qv->errorText();

    const std::string dragged = drag(*qv);
    ASSERT_NE(dragged, "");
    // The new camera's one-ray picture, or the first refining pass after it
    // (the one-ray picture may be shown too briefly to be caught).
    const Image oneRay = batch(dragged, {});
    const Image refined = batch(dragged, {"-j", "2", "-h", "4"});
    const Screenshot shot =
        waitForPicture(*qv, [&](const Screenshot& s) { return shows(s, oneRay) || shows(s, refined); });
    EXPECT_TRUE(shows(shot, oneRay) || shows(shot, refined)) << qv->errorText();
    // Neither camera's anti-aliased picture was finished meanwhile.
    EXPECT_EQ(qv->countText(kFinished), 0) << qv->errorText();
    EXPECT_TRUE(qv->running());
}

// The menu turns the live view on and off; a new jitter count starts a new
// picture; Save Image saves the finished picture, waiting for it.
TEST_F(LiveViewWindowTest, MenuTogglesItAndSaveImageSavesTheFinishedPicture) {
    auto qv = startQv({"-s", liveScene_, "-z", kWidth, kHeight});
    ASSERT_TRUE(qv->moveToOrigin());
    const auto choose = [&](int mainRow, int subRow, const std::string& answer) {
        const int done = qv->countText("done!");
        ASSERT_TRUE(qv->chooseMenuEntry(mainRow, subRow)) << qv->errorText();
        if (!answer.empty()) qv->answer(answer);
        ASSERT_TRUE(qv->waitForText("done!", done + 1)) << qv->errorText();
    };

    choose(kRender, kToggleLiveView, "");
    EXPECT_TRUE(qv->waitForText("Live view on\ndone!\n")) << qv->errorText();
    ASSERT_TRUE(qv->waitForText(kFinished)) << qv->errorText();
    EXPECT_TRUE(waitUntilShown(*qv, batch("", {})));

    // A saved picture is the finished one even when asked for at once.
    choose(kRender, kJittering, "3\n");
    const std::string saved = dir_.file("live.bmp");
    choose(kFile, kSaveImage, saved + "\n");
    EXPECT_EQ(qv->countText(kFinished), 2) << qv->errorText();
    const Image expected = batch("", {"-j", "3"});
    const Image written(saved.c_str());
    ASSERT_TRUE(written.isValid()) << qv->errorText();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data()), written.byteCount()),
              std::string(reinterpret_cast<const char*>(expected.data()), expected.byteCount()));
    EXPECT_TRUE(waitUntilShown(*qv, expected));

    choose(kRender, kToggleLiveView, "");
    EXPECT_TRUE(qv->waitForText("Live view off\ndone!\n")) << qv->errorText();
    const Screenshot preview = waitForPicture(*qv, [&](const Screenshot& s) { return !shows(s, expected); });
    EXPECT_FALSE(shows(preview, expected));
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

// Quit while a long pass is being traced ends the process with status 0.
TEST_F(LiveViewWindowTest, QuitDuringAPassExitsWithStatusZero) {
    auto qv = startQv(kLongPasses);
    ASSERT_TRUE(qv->moveToOrigin());
    ASSERT_TRUE(waitUntilShown(*qv, batch("", {"-j", "2", "-h", "4"}))) << qv->errorText();
    ASSERT_TRUE(qv->chooseMenuEntry(kQuit));
    EXPECT_EQ(qv->waitForExit(), 0) << qv->errorText();
    EXPECT_EQ(qv->countText(kFinished), 0);
}

}  // namespace
