// The right-button menu in a real window under a private X server, with the
// prompts answered on qv's standard input as the test goes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "image/image.h"
#include "support/run_qv.h"
#include "viewer/window_testing.h"

namespace {

// Menu rows, counted from 0: main menu, then the entries of each submenu.
constexpr int kFile = 0, kRender = 1, kOptions = 2, kPrintOptions = 3, kQuit = 5;
constexpr int kOpen = 0, kReload = 1, kSaveImage = 2, kSaveRayFile = 3;
constexpr int kRaytrace = 0, kImageSize = 1, kJittering = 2, kShadowRays = 3, kRecursiveDepth = 4,
              kAdaptiveThreshold = 6;
constexpr int kToggleLighting = 0;

// Each test drives qv through choose(), which paces the steps by counting "done!" in the error
// text. Where pictures are compared, a batch run with matching options supplies the expected file.
class MenuWindowTest : public WindowTest {
protected:
    // Starts qv and puts its window at the screen origin, where the pop-up
    // menu picks entries reliably.
    std::unique_ptr<QvWindow> startAtOrigin(const std::vector<std::string>& args) {
        // startQv has already waited for the window, so there is one to move. A failed move is
        // only an EXPECT, because ASSERT cannot be used in a function that returns a value.
        auto qv = startQv(args);
        EXPECT_TRUE(qv->moveToOrigin());
        return qv;
    }

    // Chooses an entry and waits for its handler to finish (its "done!").
    void choose(QvWindow& qv, int mainRow, int subRow, const std::string& answer = "") {
        // The count is taken before the click so that an earlier entry's "done!" is not mistaken
        // for this one: if one is already there, the wait below is for the second.
        const int done = qv.countText("done!");
        // A failing ASSERT leaves only choose(), not the test that called it, so later steps of
        // the test still run.
        ASSERT_TRUE(qv.chooseMenuEntry(mainRow, subRow)) << qv.errorText();
        // The caller supplies the closing newline. An empty answer sends nothing, which suits
        // entries that ask no question.
        if (!answer.empty()) qv.answer(answer);
        ASSERT_TRUE(qv.waitForText("done!", done + 1)) << qv.errorText();
    }

    // Saves the window's picture through the menu and checks that the file
    // is the batch run's to the byte (the same format, told by its name).
    void expectSavedImageIs(QvWindow& qv, const std::string& batchImage) {
        // Keeps only the extension, so "batch.bmp" gives "window.bmp". The batch name must have
        // one: with no dot anywhere in the path, substr would throw.
        const std::string saved = dir_.file("window" + batchImage.substr(batchImage.rfind('.')));
        choose(qv, kFile, kSaveImage, saved + "\n");
        // This searches everything qv has printed since it started, so an error from an earlier
        // step fails here as well.
        EXPECT_EQ(qv.errorText().find("ERROR"), std::string::npos) << qv.errorText();
        EXPECT_EQ(readFileBytes(saved), readFileBytes(batchImage));
    }

    // Whether the window shows the picture, pixel for pixel.
    static bool showsImage(const Screenshot& shot, const Image& expected) {
        // Checking the size first also keeps the loops below within both pictures.
        if (shot.width != expected.width() || shot.height != expected.height()) return false;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const Image::Pixel want = expected.getPixel(x, y);
                const std::array<int, 3> got = shot.pixel(x, y);
                // Channels are rounded to 0..255 and may differ by one step: 0.5 becomes 128, so
                // 127 to 129 pass.
                for (int c = 0; c < 3; ++c)
                    if (std::abs(got[c] - static_cast<int>(want[c] * 255 + 0.5)) > 1) return false;
            }
        return true;
    }
};

TEST_F(MenuWindowTest, OpenRaytraceAndSaveImageMatchABatchRender) {
    const std::string scene = dir_.write("my scene.ray", kRedSphereScene);
    const std::string batchImage = dir_.file("batch.bmp");
    // The size has to equal that of the window, which is opened below without -z and is 300 by 300
    // by default.
    const RunResult batch = runQv({"-I", "-Q", "-s", scene, "-d", batchImage, "-z", "300", "300"});
    ASSERT_EQ(batch.status, 0) << batch.stderrText;
    const Image expected(batchImage.c_str());
    ASSERT_TRUE(expected.isValid());

    auto qv = startAtOrigin({});
    // The file name contains a space, so the path is typed in quotes.
    choose(*qv, kFile, kOpen, "\"" + scene + "\"\n");
    EXPECT_NE(qv->errorText().find("Open file (string) : done!\n"), std::string::npos) << qv->errorText();
    EXPECT_TRUE(showsRedSphere(waitForPicture(*qv, showsRedSphere)));

    choose(*qv, kRender, kRaytrace);
    EXPECT_TRUE(qv->waitForText("elapsed time "));
    // The window shows the ray-traced picture, pixel for pixel.
    const auto matches = [&](const Screenshot& shot) { return showsImage(shot, expected); };
    // waitForPicture returns its last screenshot even when time runs out, so the condition is
    // tested once more on the result.
    EXPECT_TRUE(matches(waitForPicture(*qv, matches)));

    expectSavedImageIs(*qv, batchImage);
}

// Raytrace in the window writes a message that many rays give once, and its
// count after the last row: the batch run's count.
TEST_F(MenuWindowTest, RaytraceCountsARepeatedMessageAsTheBatchRunDoes) {
    const std::string scene = std::string(QV_SOURCE_DIR) + "/tests/render/fixtures/distant_plane.ray";
    const RunResult batch =
        runQv({"-I", "-Q", "-s", scene, "-d", dir_.file("batch.bmp"), "-z", "100", "100", "-r", "5"});
    ASSERT_EQ(batch.status, 0) << batch.stderrText;
    const std::string line = "Cannot normalize 0-length vector \n";
    const std::size_t counted = batch.stderrText.find("Cannot normalize 0-length vector (");
    ASSERT_NE(counted, std::string::npos) << batch.stderrText;
    const std::string countLine = batch.stderrText.substr(counted, batch.stderrText.find('\n', counted) + 1 - counted);

    auto qv = startAtOrigin({"-s", scene, "-z", "100", "100", "-r", "5"});
    choose(*qv, kRender, kRaytrace);
    ASSERT_TRUE(qv->waitForText("elapsed time "));
    const std::string text = qv->errorText();
    const std::size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
    EXPECT_NE(text.find(countLine, first), std::string::npos) << text;
}

TEST_F(MenuWindowTest, WithSrgbTheWindowShowsAndSavesTheSrgbPicture) {
    const std::string batchImage = dir_.file("batch.png");
    // Both runs get -g and the same size; otherwise neither the pixels nor the bytes could agree.
    const RunResult batch = runQv({"-I", "-Q", "-g", "-s", scene_, "-d", batchImage, "-z", "100", "100"});
    ASSERT_EQ(batch.status, 0) << batch.stderrText;
    const Image expected(batchImage.c_str());
    ASSERT_TRUE(expected.isValid());

    auto qv = startAtOrigin({"-g", "-s", scene_, "-z", "100", "100"});
    choose(*qv, kRender, kRaytrace);
    const auto matches = [&](const Screenshot& shot) { return showsImage(shot, expected); };
    EXPECT_TRUE(matches(waitForPicture(*qv, matches)));
    // The saved file is the batch run's, sRGB chunk and all.
    expectSavedImageIs(*qv, batchImage);
}

TEST_F(MenuWindowTest, JitterAndShadowRayPromptsSetTheNextRaytrace) {
    // A sphere over a floor under a round lamp: a soft shadow and soft edges.
    const std::string scene = dir_.write("soft.ray",
                                         "#version QRBKX417FALL2002\n"
                                         "#background 0 0 1\n"
                                         "#camera 0 1 5  0 -0.2 -1  0 1 0  30\n"
                                         "#light_point -r 0.6 -- 1 1 1  1 4 2  1 0 0\n"
                                         "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
                                         "#box -m red -- 0 -1.05 0  6 0.1 6\n"
                                         "#sphere -m red -- 0 0 0 1\n"
                                         "#rayfile_end\n");
    const std::string batchImage = dir_.file("batch.bmp");
    // These are the values typed at the prompts below. The byte comparison also relies on jittered
    // rays coming out the same in both runs.
    const RunResult batch =
        runQv({"-I", "-Q", "-s", scene, "-d", batchImage, "-z", "100", "100", "-j", "2", "-h", "5"});
    ASSERT_EQ(batch.status, 0) << batch.stderrText;

    // Started without -j and -h, so both prompts must report an old value of 0 and the settings
    // can come only from the menu.
    auto qv = startAtOrigin({"-s", scene, "-z", "100", "100"});
    choose(*qv, kRender, kJittering, "2\n");
    // Must directly follow the jitter prompt, as the text expected below holds both exchanges back
    // to back.
    choose(*qv, kRender, kShadowRays, "5\n");
    EXPECT_NE(qv->errorText().find("Old jitter rays : 0\nNew jitter rays (int) : done!\n"
                                   "Old shadow rays : 0\nNew shadow rays (int) : done!\n"),
              std::string::npos)
        << qv->errorText();
    choose(*qv, kRender, kRaytrace);
    expectSavedImageIs(*qv, batchImage);
}

TEST_F(MenuWindowTest, AdaptivePictureMatchesTheBatchRunAndPrintOptionsShowsTheThreshold) {
    const std::string scene = dir_.write("soft.ray", "#version QRBKX417FALL2002\n"
                                                     "#background 0.2 0.3 0.4\n"
                                                     "#camera 0 0 5  0 0 -1  0 1 0  30\n"
                                                     "#light_point -r 1 -- 1 1 1  0 5 5  1 0 0\n"
                                                     "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
                                                     "#box -m red -- 0 -1.05 0  6 0.1 6\n"
                                                     "#sphere -m red -- 0 0 0 1\n"
                                                     "#rayfile_end\n");
    const std::string batchImage = dir_.file("batch.bmp");
    const RunResult batch = runQv(
        {"-I", "-Q", "-s", scene, "-d", batchImage, "-z", "100", "100", "-j", "4", "-h", "16", "-a", "0.04"});
    ASSERT_EQ(batch.status, 0) << batch.stderrText;

    // Jitter and shadow rays come from the command line here, leaving only the threshold,
    // initially 0, to be set by prompt.
    auto qv = startAtOrigin({"-s", scene, "-z", "100", "100", "-j", "4", "-h", "16"});
    choose(*qv, kRender, kAdaptiveThreshold, "0.04\n");
    // Print options is a main menu row with no submenu, hence -1. It also ends with "done!", so
    // choose() can wait for it.
    choose(*qv, kPrintOptions, -1);
    EXPECT_NE(qv->errorText().find("Old adaptive threshold : 0\nNew adaptive threshold (double, 0 for none) : done!\n"),
              std::string::npos)
        << qv->errorText();
    EXPECT_NE(qv->errorText().find("  contribution limit: 0\n         jitter rays: 4\n  adaptive threshold: 0.04\n"
                                   "         shadow rays: 16\n"),
              std::string::npos)
        << qv->errorText();
    choose(*qv, kRender, kRaytrace);
    expectSavedImageIs(*qv, batchImage);
}

TEST_F(MenuWindowTest, SavedRayFileOpensAgain) {
    auto qv = startAtOrigin({"-s", scene_});
    const Screenshot before = waitForPicture(*qv, showsRedSphere);
    ASSERT_TRUE(showsRedSphere(before));

    const std::string saved = dir_.file("saved.ray");
    choose(*qv, kFile, kSaveRayFile, saved + "\n");
    EXPECT_NE(readFileBytes(saved).find("#sphere"), std::string::npos);

    choose(*qv, kFile, kOpen, saved + "\n");
    EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
    // The match is exact, with no tolerance, so the saved file has to describe the view, light and
    // material well enough to redraw identical pixels.
    EXPECT_EQ(waitForPicture(*qv, [&](const Screenshot& s) { return s.rgb == before.rgb; }).rgb, before.rgb);
}

// Open of a file that is missing, or of a pipe (refused at once, without
// waiting for a writer), keeps the scene shown and its file: Reload then
// reads that file again.
TEST_F(MenuWindowTest, AFailedOpenKeepsTheSceneAndItsFile) {
    auto qv = startAtOrigin({"-s", scene_});
    ASSERT_TRUE(showsRedSphere(waitForPicture(*qv, showsRedSphere)));
    const std::string pipe = dir_.file("pipe.ray");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {dir_.file("missing.ray"), "ERROR: couldn't open " + dir_.file("missing.ray") + "\n"},
        {pipe, "ERROR: couldn't open " + pipe + "\n     : " + pipe + " is not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose(*qv, kFile, kOpen, c.name + "\n");
        EXPECT_NE(qv->errorText().find("Open file (string) : " + c.message + "done!\n"), std::string::npos)
            << qv->errorText();
        EXPECT_TRUE(showsRedSphere(waitForPicture(*qv, showsRedSphere)));
    }
    // The kept file, changed to a green background, is what Reload reads.
    std::string changed = kRedSphereScene;
    changed.replace(changed.find("#background 0 0 1"), 17, "#background 0 1 0");
    dir_.write("sphere.ray", changed);
    choose(*qv, kFile, kReload);
    const auto greenCorner = [](const Screenshot& s) {
        if (!s.valid()) return false;
        const std::array<int, 3> p = s.pixel(2, 2);
        return p[0] < 40 && p[1] > 215 && p[2] < 40;
    };
    EXPECT_TRUE(greenCorner(waitForPicture(*qv, greenCorner))) << qv->errorText();
    EXPECT_TRUE(qv->running());
}

// Save Image never writes over a file the scene read, as a batch run.
TEST_F(MenuWindowTest, SaveImageRefusesTheScenesOwnTexture) {
    const std::string texture =
        readFileBytes(std::string(QV_SOURCE_DIR) + "/tests/model/fixtures/grey200_2x2.bmp");
    ASSERT_FALSE(texture.empty());
    dir_.write("tex.bmp", texture);
    std::string scene = kRedSphereScene;
    scene.replace(scene.find("#material -n red"), 16, "#material -n red -t tex.bmp");
    dir_.write("textured.ray", scene);
    auto qv = startAtOrigin({"-s", "textured.ray", "-z", "64", "64"});
    choose(*qv, kRender, kRaytrace);
    ASSERT_TRUE(qv->waitForText("elapsed time "));
    choose(*qv, kFile, kSaveImage, dir_.file("tex.bmp") + "\n");
    EXPECT_NE(qv->errorText().find("Save image as (string) : Writing BMP " + dir_.file("tex.bmp") +
                                   "\nERROR: couldn't save image to " + dir_.file("tex.bmp") +
                                   "\n  the same file as the texture ./tex.bmp\ndone!\n"),
              std::string::npos)
        << qv->errorText();
    EXPECT_EQ(readFileBytes(dir_.file("tex.bmp")), texture);
}

// A scene opened from the menu is an input like one named by -s: Save Image
// does not write over it (named as a picture, so that only that counts).
TEST_F(MenuWindowTest, SaveImageRefusesTheSceneOpenedFromTheMenu) {
    const std::string opened = dir_.write("opened.bmp", kRedSphereScene);
    auto qv = startAtOrigin({"-s", scene_, "-z", "64", "64"});
    choose(*qv, kFile, kOpen, opened + "\n");
    choose(*qv, kRender, kRaytrace);
    ASSERT_TRUE(qv->waitForText("elapsed time "));
    choose(*qv, kFile, kSaveImage, opened + "\n");
    EXPECT_NE(qv->errorText().find("ERROR: couldn't save image to " + opened + "\n  the same file as the scene " +
                                   opened + "\ndone!\n"),
              std::string::npos)
        << qv->errorText();
    EXPECT_EQ(readFileBytes(opened), kRedSphereScene);
}

TEST_F(MenuWindowTest, ImageSizePrompt) {
    auto qv = startAtOrigin({"-s", scene_});
    choose(*qv, kRender, kImageSize, "10 20\n");
    // Both 10 and 20 are raised to the minimum of 64.
    EXPECT_TRUE(qv->waitForSize(64, 64));
    EXPECT_NE(qv->errorText().find("Old size : 300 300\nNew size (int int) : done!\n"), std::string::npos)
        << qv->errorText();

    // A refused size still ends in "done!", so choose() returns normally. The old size it reports,
    // 64 64, shows that the raised values were stored, not the typed ones.
    choose(*qv, kRender, kImageSize, "-5 20\n");
    EXPECT_NE(qv->errorText().find("Old size : 64 64\nNew size (int int) : "
                                   "ERROR: width and height must be positive integers\ndone!\n"),
              std::string::npos)
        << qv->errorText();
    EXPECT_TRUE(qv->waitForSize(64, 64));
}

TEST_F(MenuWindowTest, ATypoDoesNotSpoilTheNextPrompt) {
    auto qv = startAtOrigin({"-s", scene_});
    // If any of "abc" stayed in the input, the next prompt would read it instead of the 3. The old
    // depth of 0 reported there shows that the typo changed nothing.
    choose(*qv, kRender, kRecursiveDepth, "abc\n");
    choose(*qv, kRender, kRecursiveDepth, "3\n");
    choose(*qv, kPrintOptions, -1);
    EXPECT_NE(qv->errorText().find("New recursive depth (int) : "
                                   "ERROR: recursive depth must be a non-negative integer\ndone!\n"
                                   "Old recursive depth : 0\nNew recursive depth (int) : done!\n"),
              std::string::npos)
        << qv->errorText();
    EXPECT_NE(qv->errorText().find("     recursive depth: 3\n"), std::string::npos) << qv->errorText();
}

TEST_F(MenuWindowTest, ToggleLightingTwiceThenQuit) {
    auto qv = startAtOrigin({"-s", scene_});
    choose(*qv, kOptions, kToggleLighting);
    choose(*qv, kOptions, kToggleLighting);
    EXPECT_NE(qv->errorText().find("Lights off\ndone!\nLights on\ndone!\n"), std::string::npos) << qv->errorText();

    ASSERT_TRUE(qv->chooseMenuEntry(kQuit));
    ASSERT_TRUE(qv->waitForText("Quit (y/n) : ")) << qv->errorText();
    qv->answer("y\n");
    EXPECT_EQ(qv->waitForExit(), 0) << qv->errorText();
    EXPECT_EQ(qv->countText("done!"), 2) << qv->errorText();
}

// Quit asks on the console; only an answer starting with y quits.
TEST_F(MenuWindowTest, QuitAsksFirst) {
    auto qv = startAtOrigin({"-s", scene_});
    for (const char* answer : {"n\n", "\n", "quit\n", "no way\n"}) {
        SCOPED_TRACE(answer);
        choose(*qv, kQuit, -1, answer);
        EXPECT_TRUE(qv->running());
    }
    EXPECT_EQ(qv->countText("Quit (y/n) : Not quitting\ndone!\n"), 4) << qv->errorText();
    // At the end of the input nobody can say yes.
    qv->closeInput();
    choose(*qv, kQuit, -1);
    EXPECT_TRUE(qv->running());
    choose(*qv, kPrintOptions, -1);
    EXPECT_EQ(qv->countText("Not quitting\ndone!\n"), 5) << qv->errorText();
    qv->key("q");
    EXPECT_EQ(qv->waitForExit(), 0) << qv->errorText();
}

// Away from the screen origin, a release of the held button over a
// submenu's entry chooses the main menu's entry at the same place measured
// from the window's corner: with the window at (40, 50), Render's seventh
// entry lies where Quit would be for a window at the origin, and Quit is
// what the window library chooses. It asks, and "n" keeps qv running.
TEST_F(MenuWindowTest, AMisreleaseOntoQuitAsksFirst) {
    auto qv = startQv({"-s", scene_});
    ASSERT_TRUE(qv->moveTo(40, 50));
    ASSERT_TRUE(qv->releaseOverSubmenuEntry(kRender, kAdaptiveThreshold)) << qv->errorText();
    ASSERT_TRUE(qv->waitForText("Quit (y/n) : ")) << qv->errorText();
    qv->answer("n\n");
    ASSERT_TRUE(qv->waitForText("Not quitting\ndone!\n")) << qv->errorText();
    EXPECT_TRUE(qv->running());
}

}  // namespace
