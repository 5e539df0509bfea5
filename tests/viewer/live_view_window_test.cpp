// The live traced view in a real window under a private X server: its last
// pass is the batch picture of the camera the viewer reports, a drag starts
// a new picture and cancels a long pass, menu changes start again, Save
// Image saves the finished picture and Quit ends it at once.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/run_qv.h"
#include "viewer/window_testing.h"

namespace {

constexpr int kFile = 0, kRender = 1, kPrintOptions = 3, kQuit = 5;
constexpr int kReload = 1, kSaveImage = 2;
constexpr int kRaytrace = 0, kJittering = 2, kToggleLiveView = 7, kTogglePathTracing = 9;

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

// The picture of the long passes: the sphere and the floor, lit from high
// up by the round lamp, whose shadow rays (up to 16384 a sample in the last
// pass) keep the picture from being finished for many minutes, far beyond
// any wait of these tests. Overhead, out of this narrower view, hangs a
// glowing triangle: its underside, the side a camera turned up sees, faces
// away from the lamp, which then sends no shadow rays there, so the picture
// of the view turned up to it, against the sky, is done in moments at the
// same settings.
const std::string kLongCameraLine = "#camera 0 0.5 6  0 0 -1  0 1 0  15\n";
const std::string kLongSceneBody =
    "#light_point -r 0.8 -- 1 1 1  3 8 8  1 0 0\n"
    "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
    "#material -n grey -- 0.2 0.2 0.2  0.7 0.7 0.7  0 0 0  0 0 0  0 0 1\n"
    "#material -n glow -- 0 0 0  0 0 0  0 0 0  0.9 0.7 0.2  0 0 1\n"
    "#sphere -m red -- 0 0.4 0 1\n"
    "#box -m grey -- 0 -0.7 0  10 0.2 10\n"
    "#triangle -m glow -- -1.5 3.5 1.5  1.5 3.5 1.5  0 3.5 -1.5\n"
    "#rayfile_end\n";
const std::vector<std::string> kLongFlags = {"-j", "8", "-h", "16384"};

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
        longScene_ = dir_.write("long.ray", kSceneHead + kLongCameraLine + kLongSceneBody);
    }

    // A scene file of the body seen through the camera (the numbers after
    // "#camera").
    std::string sceneWith(const std::string& camera, const std::string& body) {
        return dir_.write("camera.ray", kSceneHead + "#camera " + camera + "\n" + body);
    }

    // The batch picture of the scene file with the flags.
    Image batch(const std::string& scene, const std::vector<std::string>& flags) {
        const std::string out = dir_.file("batch.bmp");
        std::vector<std::string> args = {"-I", "-Q", "-s", scene, "-d", out, "-z", kWidth, kHeight, "-t", "1"};
        args.insert(args.end(), flags.begin(), flags.end());
        const RunResult run = runQv(args);
        EXPECT_EQ(run.status, 0) << run.stderrText;
        return Image(out.c_str());
    }

    // A picture's pixel as the window shows it.
    static std::array<int, 3> shownPixel(const Image& picture, int x, int y) {
        const Image::Pixel p = picture.getPixel(x, y);
        return {Image::quantize(p[0], 8), Image::quantize(p[1], 8), Image::quantize(p[2], 8)};
    }

    // Waits until the window shows exactly the picture.
    static bool shows(const Screenshot& shot, const Image& picture) {
        if (!picture.isValid() || shot.width != picture.width() || shot.height != picture.height()) return false;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (shot.pixel(x, y) != shownPixel(picture, x, y)) return false;
        return true;
    }
    bool waitUntilShown(const QvWindow& qv, const Image& picture) {
        return shows(waitForPicture(qv, [&](const Screenshot& s) { return shows(s, picture); }), picture);
    }

    // Whether the window shows one of the refining passes of the view whose
    // one-ray picture is given. The window shows the passes in their order,
    // and all that comes before the refining ones fails one of the tests
    // here: a window not yet drawn (what lies beneath it, or black) lacks
    // the sky of the view's top row, where every ray misses; the coarse
    // passes repeat each traced pixel over blocks of two or more; and the
    // one-ray picture is known. So this holds from the first refining pass
    // on, whichever pass is being shown when the screenshot is taken.
    static bool showsARefiningPass(const Screenshot& shot, const Image& oneRay) {
        if (!oneRay.isValid() || shot.width != oneRay.width() || shot.height != oneRay.height()) return false;
        for (int x = 0; x < shot.width; ++x)
            if (shot.pixel(x, 0) != shownPixel(oneRay, x, 0)) return false;
        bool finerThanBlocks = false;
        for (int y = 0; y + 1 < shot.height; y += 2)
            for (int x = 0; x + 1 < shot.width; x += 2) {
                const std::array<int, 3> corner = shot.pixel(x, y);
                finerThanBlocks = finerThanBlocks || shot.pixel(x + 1, y) != corner ||
                                  shot.pixel(x, y + 1) != corner || shot.pixel(x + 1, y + 1) != corner;
            }
        return finerThanBlocks && !shows(shot, oneRay);
    }
    // Waits until the long passes have reached the refining ones, with
    // minutes of them still to come.
    bool waitForTheLongPasses(const QvWindow& qv) {
        const Image oneRay = batch(longScene_, {});
        return showsARefiningPass(
            waitForPicture(qv, [&](const Screenshot& s) { return showsARefiningPass(s, oneRay); }), oneRay);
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

    // Drags the camera with the left button, by default turning it a little
    // left and down; the camera the drag ended on.
    std::string drag(QvWindow& qv, int x0 = 40, int y0 = 36, int x1 = 70, int y1 = 30) {
        const std::size_t before = qv.errorText().size();
        qv.drag(1, x0, y0, x1, y1);
        EXPECT_TRUE(qv.waitForErrorText(
            [&](const std::string& text) { return !cameraAfter(text, kDragEnd, before).empty(); }))
            << qv.errorText();
        const std::string dragged = cameraAfter(qv.errorText(), kDragEnd, before);
        EXPECT_NE(dragged, "") << qv.errorText();
        expectPassesCounted(qv.errorText());
        return dragged;
    }

    // The drag's line counts its passes in words that agree with the
    // number: "1 pass shown", "0 passes shown", "41 passes shown".
    static void expectPassesCounted(const std::string& text) {
        const std::size_t end = text.rfind(kDragEnd);
        const std::size_t line = text.rfind("live view: ", end);
        ASSERT_NE(line, std::string::npos) << text;
        std::istringstream words(text.substr(line + 11, end - line - 11));
        int count = -1;
        std::string noun;
        std::string shown;
        words >> count >> noun >> shown;
        EXPECT_GE(count, 0) << text.substr(line, end - line);
        EXPECT_EQ(noun, count == 1 ? "pass" : "passes") << text.substr(line, end - line);
        EXPECT_EQ(shown, "shown") << text.substr(line, end - line);
    }

    // The live view of the long passes, on two threads.
    std::vector<std::string> longPasses() const {
        std::vector<std::string> args = {"-l", "-s", longScene_, "-z", kWidth, kHeight, "-t", "2"};
        args.insert(args.end(), kLongFlags.begin(), kLongFlags.end());
        return args;
    }

    std::string liveScene_;
    std::string longScene_;
};

struct LiveRun {
    const char* threads;
    std::vector<std::string> flags;
    std::string lamp;  // scene lines before the rest of the body
};

// A glowing box over the sphere, a light of the path-traced picture.
const std::string kLamp =
    "#material -n lamp -- 0 0 0  0 0 0  0 0 0  2 2 1.5  0 0 1\n"
    "#box -m lamp -- -1 2.2 0.5  0.8 0.1 0.8\n";

class LiveViewThreads : public LiveViewWindowTest, public testing::WithParamInterface<LiveRun> {};

// Before and after a drag the last pass is the batch picture, byte for
// byte, on one thread and on several, in sRGB too.
TEST_P(LiveViewThreads, LastPassIsTheBatchPictureOfTheReportedCamera) {
    std::vector<std::string> flags = {"-j", "2", "-h", "4", "-r", "2"};
    flags.insert(flags.end(), GetParam().flags.begin(), GetParam().flags.end());
    const std::string body = GetParam().lamp + kSceneBody;
    const std::string scene = dir_.write("lamp.ray", kSceneHead + kCameraLine + body);
    std::vector<std::string> args = {"-l", "-s", scene, "-z", kWidth, kHeight, "-t", GetParam().threads};
    args.insert(args.end(), flags.begin(), flags.end());
    auto qv = startQv(args);
    ASSERT_TRUE(qv->waitForText(kFinished)) << qv->errorText();
    EXPECT_TRUE(waitUntilShown(*qv, batch(scene, flags)));

    const std::size_t before = qv->errorText().size();
    const std::string dragged = drag(*qv);
    // The picture of the camera the drag ended on is finished (perhaps
    // before the button came up).
    EXPECT_TRUE(qv->waitForErrorText(
        [&](const std::string& text) { return cameraAfter(text, kFinished, before) == dragged; }))
        << qv->errorText();
    EXPECT_TRUE(waitUntilShown(*qv, batch(sceneWith(dragged, body), flags))) << dragged;
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

// Path traced, with an emissive box among the lights and, once, adaptive
// passes.
INSTANTIATE_TEST_SUITE_P(Threads, LiveViewThreads,
                         testing::Values(LiveRun{"1", {}, ""}, LiveRun{"4", {}, ""}, LiveRun{"4", {"-g"}, ""},
                                         LiveRun{"4", {"-p"}, kLamp}, LiveRun{"2", {"-p", "-a", "0.05"}, kLamp}));

// Render > Toggle Path Tracing switches the live picture to the path-traced
// one and back, each the batch picture of its mode, and Print Options shows
// the mode.
TEST_F(LiveViewWindowTest, TogglePathTracingSwitchesTheLivePicture) {
    const std::string scene = dir_.write("lamp.ray", kSceneHead + kCameraLine + kLamp + kSceneBody);
    auto qv = startQv({"-l", "-s", scene, "-z", kWidth, kHeight, "-j", "2"});
    ASSERT_TRUE(qv->moveToOrigin());
    const auto choose = [&](int mainRow, int subRow) {
        const int done = qv->countText("done!");
        ASSERT_TRUE(qv->chooseMenuEntry(mainRow, subRow)) << qv->errorText();
        ASSERT_TRUE(qv->waitForText("done!", done + 1)) << qv->errorText();
    };
    ASSERT_TRUE(qv->waitForText(kFinished)) << qv->errorText();
    const Image classic = batch(scene, {"-j", "2"});
    EXPECT_TRUE(waitUntilShown(*qv, classic));

    choose(kRender, kTogglePathTracing);
    EXPECT_TRUE(qv->waitForText("Path tracing on\ndone!\n")) << qv->errorText();
    const Image traced = batch(scene, {"-j", "2", "-p"});
    EXPECT_TRUE(waitUntilShown(*qv, traced));
    choose(kPrintOptions, -1);
    EXPECT_TRUE(qv->waitForText("     recursive depth: 8\n  contribution limit: 0\n         jitter rays: 2\n"
                                "        path tracing: on\n"))
        << qv->errorText();

    choose(kRender, kTogglePathTracing);
    EXPECT_TRUE(qv->waitForText("Path tracing off\ndone!\n")) << qv->errorText();
    EXPECT_TRUE(waitUntilShown(*qv, classic));
    const std::size_t before = qv->errorText().size();
    choose(kPrintOptions, -1);
    const std::string printed = qv->errorText().substr(before);
    EXPECT_NE(printed.find("     recursive depth: 0\n  contribution limit: 0\n         jitter rays: 2\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("path tracing"), std::string::npos) << printed;
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

// A drag while the long refining passes run turns the camera up to the
// triangle: the old camera's picture, minutes from being finished, is
// dropped, and the new camera's is traced to its last pass, shown and told.
// A drag that waited for the old picture would see neither in time.
TEST_F(LiveViewWindowTest, ADragCancelsALongPass) {
    auto qv = startQv(longPasses());
    ASSERT_TRUE(waitForTheLongPasses(*qv)) << qv->errorText();

    // Straight down by 52 pixels: the camera turns up by 0.52 radians.
    const std::string dragged = drag(*qv, 48, 8, 48, 60);
    ASSERT_NE(dragged, "");
    EXPECT_TRUE(waitUntilShown(*qv, batch(sceneWith(dragged, kLongSceneBody), kLongFlags))) << dragged;
    EXPECT_TRUE(qv->waitForErrorText([&](const std::string& text) { return cameraAfter(text, kFinished) == dragged; }))
        << qv->errorText();
    // No other picture was finished.
    EXPECT_EQ(qv->countText(kFinished), 1) << qv->errorText();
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
    EXPECT_TRUE(waitUntilShown(*qv, batch(liveScene_, {})));

    // A saved picture is the finished one even when asked for at once.
    choose(kRender, kJittering, "3\n");
    const std::string saved = dir_.file("live.bmp");
    choose(kFile, kSaveImage, saved + "\n");
    EXPECT_EQ(qv->countText(kFinished), 2) << qv->errorText();
    const Image expected = batch(liveScene_, {"-j", "3"});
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

// Render > Raytrace while the live view is on finishes the live picture
// instead of tracing it again, and with the scene file's own camera, whose
// vectors are not unit length nor at right angles, the picture is the batch
// picture of the file.
TEST_F(LiveViewWindowTest, RaytraceFinishesTheLivePictureOfTheFilesCamera) {
    const std::string scene =
        dir_.write("skew.ray", kSceneHead + "#camera 0.3 0.9 5.5  -0.05 -0.1 -1  0.02 1 0.1  27\n" + kSceneBody);
    auto qv = startQv({"-l", "-s", scene, "-z", kWidth, kHeight, "-j", "2"});
    ASSERT_TRUE(qv->moveToOrigin());
    ASSERT_TRUE(qv->waitForText(kFinished)) << qv->errorText();
    const auto choose = [&](int mainRow, int subRow, const std::string& answer) {
        const int done = qv->countText("done!");
        ASSERT_TRUE(qv->chooseMenuEntry(mainRow, subRow)) << qv->errorText();
        if (!answer.empty()) qv->answer(answer);
        ASSERT_TRUE(qv->waitForText("done!", done + 1)) << qv->errorText();
    };
    choose(kRender, kRaytrace, "");
    // Save Image waits for a picture being traced: one started again by
    // Raytrace would be told before the save is done.
    const std::string saved = dir_.file("raytraced.bmp");
    choose(kFile, kSaveImage, saved + "\n");
    EXPECT_EQ(qv->countText(kFinished), 1) << qv->errorText();
    EXPECT_EQ(qv->countText("raytracing...\n"), 1) << qv->errorText();

    const Image expected = batch(scene, {"-j", "2"});
    const Image written(saved.c_str());
    ASSERT_TRUE(written.isValid()) << qv->errorText();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data()), written.byteCount()),
              std::string(reinterpret_cast<const char*>(expected.data()), expected.byteCount()));
    EXPECT_TRUE(waitUntilShown(*qv, expected));

    // Saved as EXR, the window's picture is the batch run's file: the same
    // linear colours.
    choose(kFile, kSaveImage, dir_.file("raytraced.exr") + "\n");
    const RunResult run = runQv({"-I", "-Q", "-s", scene, "-d", dir_.file("batch.exr"), "-z", kWidth, kHeight, "-j", "2"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const std::string exr = readFileBytes(dir_.file("raytraced.exr"));
    EXPECT_FALSE(exr.empty()) << qv->errorText();
    EXPECT_TRUE(exr == readFileBytes(dir_.file("batch.exr")));
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

// Reload keeps the camera the window was turned to while the scene file's
// camera stays the same (the rest of the file may change), and takes the
// file's camera once that changed. The live view tells the camera of each
// picture it finishes after the Reload.
TEST_F(LiveViewWindowTest, ReloadKeepsTheWindowsCameraUnlessTheFilesCameraChanged) {
    auto qv = startQv({"-l", "-s", liveScene_, "-z", kWidth, kHeight});
    ASSERT_TRUE(qv->moveToOrigin());
    ASSERT_TRUE(qv->waitForText(kFinished)) << qv->errorText();
    const std::string dragged = drag(*qv);
    ASSERT_TRUE(qv->waitForErrorText([&](const std::string& text) { return cameraAfter(text, kFinished) == dragged; }))
        << qv->errorText();

    const std::string movedCamera = "#camera 0 1 7  0 0 -1  0 1 0  30\n";
    struct Step {
        const char* label;
        bool dragFirst;
        std::string file;
        std::string camera;  // the camera of the picture after Reload; empty: the one dragged to
    };
    const Step steps[] = {
        {"file unchanged", false, kSceneHead + kCameraLine + kSceneBody, dragged},
        {"background changed", false, "#version QRBKX417FALL2002\n#background 0 0 0\n" + kCameraLine + kSceneBody,
         dragged},
        {"camera changed", false, kSceneHead + movedCamera + kSceneBody, "0 1 7  0 0 -1  0 1 0  30"},
        {"dragged again, the file's camera the same", true, kSceneHead + movedCamera + kSceneBody, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        std::string expected = step.camera;
        if (step.dragFirst) {
            expected = drag(*qv);
            ASSERT_TRUE(qv->waitForErrorText(
                [&](const std::string& text) { return cameraAfter(text, kFinished) == expected; }))
                << qv->errorText();
        }
        dir_.write("live.ray", step.file);
        const std::size_t before = qv->errorText().size();
        const int done = qv->countText("done!");
        ASSERT_TRUE(qv->chooseMenuEntry(kFile, kReload)) << qv->errorText();
        ASSERT_TRUE(qv->waitForText("done!", done + 1)) << qv->errorText();
        EXPECT_TRUE(qv->waitForErrorText(
            [&](const std::string& text) { return !cameraAfter(text, kFinished, before).empty(); }))
            << qv->errorText();
        EXPECT_EQ(cameraAfter(qv->errorText(), kFinished, before), expected);
    }
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
}

// Quit while a long pass is being traced ends the process with status 0.
TEST_F(LiveViewWindowTest, QuitDuringAPassExitsWithStatusZero) {
    auto qv = startQv(longPasses());
    ASSERT_TRUE(qv->moveToOrigin());
    ASSERT_TRUE(waitForTheLongPasses(*qv)) << qv->errorText();
    ASSERT_TRUE(qv->chooseMenuEntry(kQuit));
    qv->answer("y\n");
    EXPECT_EQ(qv->waitForExit(), 0) << qv->errorText();
    EXPECT_EQ(qv->countText(kFinished), 0);
}

}  // namespace
