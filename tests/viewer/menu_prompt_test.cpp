// The menu handlers and their console dialogue, run in-process without a
// window: answers come from a string stream, messages are captured.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/options.h"
#include "image/image.h"
#include "scene/ray_file.h"
#include "support/capture.h"
#include "support/summary_lines.h"
#include "support/temp_dir.h"
#include "viewer/globals.h"
#include "viewer/menus.h"
#include "viewer/viewer.h"

namespace {

// These numbers go to runMenuEntry as they are, so they must agree with the menu's own numbering.
// Entries 13 to 17 appear as plain numbers in the table of TogglesReportTheNewState.
constexpr int kHelp = 1, kOpen = 2, kReload = 3, kSaveImage = 4, kSaveRayFile = 5, kJittering = 7,
              kShadowRays = 8, kRecursiveDepth = 9, kContributionLimit = 10, kImageSize = 11,
              kToggleLighting = 12, kPrintOptions = 18, kAdaptiveThreshold = 19, kLens = 21,
              kTogglePathTracing = 22;

// Holds exactly one light, so a test that opens this scene, or a saved copy of it, can check
// lights().size() against 1.
const char* const kScene =
    "#version QRBKX417FALL2002\n"
    "#background 0 0 1\n"
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#light_point -- 1 1 1  0 5 5  1 0 0\n"
    "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
    "#sphere -m red -- 0 0 0 1\n"
    "#rayfile_end\n";

// The handlers work on process-wide state: renderOptions, currentScene, currentImage and
// showPreview. The fixture puts all four back to a known start before each test, and run() then
// drives the handlers and returns their dialogue for comparison.
class MenuPromptTest : public testing::Test {
protected:
    // Must stay callable more than once within a test, because
    // BadAnswersKeepTheOldValueAndLaterPromptsStillWork calls it again for each case. Hence the
    // scene is made only when there is none, and the old image is deleted before the new one is
    // stored.
    void SetUp() override {
        // Has to come before the image is made, which takes its size from these options: 300 x 300
        // by default, as the expected outputs below show.
        initRenderOptions();
        setCommandLine(CommandLine{parseOptions, printWindowOptions});
        // The process-wide scene and image, as the viewer's start-up makes
        // them; they stay for the rest of the process.
        if (currentScene == nullptr) currentScene = new RayFile();
        // Drops whatever an earlier test loaded or set, including its lens; the lens test relies
        // on starting from "Old lens : none".
        currentScene->clear();
        delete currentImage;
        currentImage = new Image(renderOptions->width, renderOptions->height);
        // While this is set there is no ray-traced picture, and Save Image refuses to run.
        showPreview = true;
    }
    // Later tests in the same process see the default settings again.
    void TearDown() override {
        initRenderOptions();
        showPreview = true;
    }

    // Runs the entries one after another on the same answers; returns what
    // they wrote.
    std::string run(std::initializer_list<int> entries, const std::string& answers) {
        // str() replaces the whole text, so answers left unread by an earlier run are gone. It
        // doesn't reset the stream's state, though: without clear(), a run that reached the end of
        // its input would make every read of the next run fail.
        answers_.str(answers);
        answers_.clear();
        CaptureStderr capture;
        // All entries read from the one stream, so anything a prompt leaves unread is seen by the
        // next prompt of the same run. Several tests depend on this to show that a prompt takes
        // its whole line.
        for (int entry : entries) runMenuEntry(entry, answers_);
        return capture.text();
    }

    std::istringstream answers_;
    TempDir dir_;
};

TEST_F(MenuPromptTest, ValuePromptsStoreGoodAnswers) {
    // The answers come from the string stream and are not echoed, so "done!" follows directly
    // after the prompt on the same line.
    EXPECT_EQ(run({kJittering, kShadowRays, kRecursiveDepth, kContributionLimit}, "-3\n4\n5\n0.25\n"),
              "Old jitter rays : 0\nNew jitter rays (int) : done!\n"
              "Old shadow rays : 0\nNew shadow rays (int) : done!\n"
              "Old recursive depth : 0\nNew recursive depth (int) : done!\n"
              "Old contribution limit : 0\nNew contribution limit (double) : done!\n");
    // The jitter prompt takes negative integers, unlike the recursive depth prompt, which refuses
    // -1.
    EXPECT_EQ(renderOptions->jitterRays, -3);
    EXPECT_EQ(renderOptions->shadowRays, 4);
    EXPECT_EQ(renderOptions->recursiveDepth, 5);
    EXPECT_DOUBLE_EQ(renderOptions->contributionLimit, 0.25);
}

TEST_F(MenuPromptTest, TheAdaptiveThresholdPromptSetsAndClearsTheThresholdThatPrintOptionsShows) {
    // No destination line while there is none.
    const std::string summary =
        "              source: \n          image size: 300 x 300\n"
        "     recursive depth: 0\n  contribution limit: 0\n";
    // The threshold line is printed only for a threshold other than zero: it is there after 0.05
    // and gone again after 0 in the next run.
    EXPECT_EQ(run({kAdaptiveThreshold, kPrintOptions}, "0.05\n"),
              "Old adaptive threshold : 0\nNew adaptive threshold (double, 0 for none) : done!\n" + summary +
                  "  adaptive threshold: 0.05\n" + defaultThreadsLine() + "\ndone!\n");
    EXPECT_DOUBLE_EQ(renderOptions->threshold, 0.05);
    EXPECT_EQ(run({kAdaptiveThreshold, kPrintOptions}, "0\n"),
              "Old adaptive threshold : 0.05\nNew adaptive threshold (double, 0 for none) : done!\n" + summary +
                  defaultThreadsLine() + "\ndone!\n");
    EXPECT_EQ(renderOptions->threshold, 0.0);
}

// Toggle Path Tracing turns -p on and off, which Print Options shows; the
// depth follows the mode as it does on the command line without -r (the
// longest path 8), unless it was set meanwhile, and stays as -r gave it.
TEST_F(MenuPromptTest, TogglePathTracingSwitchesTheModeThatPrintOptionsShows) {
    const std::string head = "              source: \n          image size: 300 x 300\n";
    const std::string limit = "  contribution limit: 0\n";
    const std::string tracing = "        path tracing: on\n";
    const std::string tail = defaultThreadsLine() + "\ndone!\n";
    // No depth was given, so switching on moves it from 0 to 8 and switching off again takes it
    // back to 0.
    EXPECT_EQ(run({kTogglePathTracing, kPrintOptions}, ""),
              "Path tracing on\ndone!\n" + head + "     recursive depth: 8\n" + limit + tracing + tail);
    EXPECT_TRUE(renderOptions->pathTracing);
    EXPECT_EQ(run({kTogglePathTracing, kPrintOptions}, ""),
              "Path tracing off\ndone!\n" + head + "     recursive depth: 0\n" + limit + tail);
    EXPECT_FALSE(renderOptions->pathTracing);

    // Switching on sets the depth to 8, then the prompt changes it to 3. Switching off in the next
    // run must leave that 3 alone instead of going back to 0.
    run({kTogglePathTracing, kRecursiveDepth}, "3\n");
    EXPECT_EQ(run({kTogglePathTracing, kPrintOptions}, ""),
              "Path tracing off\ndone!\n" + head + "     recursive depth: 3\n" + limit + tail);

    // 8 is also the depth the mode would choose by itself, so only recursiveDepthGiven tells the
    // two cases apart. Without the flag, switching off would reset the depth to 0, as in the first
    // part of this test.
    renderOptions->recursiveDepth = 8;
    renderOptions->recursiveDepthGiven = true;
    EXPECT_EQ(run({kTogglePathTracing, kPrintOptions}, ""),
              "Path tracing on\ndone!\n" + head + "     recursive depth: 8\n" + limit + tracing + tail);
    EXPECT_EQ(run({kTogglePathTracing}, ""), "Path tracing off\ndone!\n");
    EXPECT_EQ(renderOptions->recursiveDepth, 8);
}

// One message covers both numbers of the lens answer, whichever of them is wrong.
const char* const kLensError =
    "ERROR: the aperture must be a number of at least 0 and the focal distance one greater than 0";

// The Lens prompt sets the scene's lens, which Print Options shows and
// Save RayFile writes; aperture 0 is a pinhole that keeps its focal distance.
TEST_F(MenuPromptTest, TheLensPromptSetsTheLensThatPrintOptionsShows) {
    // defaultThreadsLine() ends its own line, so the newline added here is the blank line between
    // the options and the part about the scene.
    const std::string summary =
        "              source: \n          image size: 300 x 300\n"
        "     recursive depth: 0\n  contribution limit: 0\n" + defaultThreadsLine() + "\n";
    EXPECT_EQ(run({kLens, kPrintOptions}, "0.25 4.5\n"),
              "Old lens : none\nNew lens (aperture focal distance, aperture 0 for a pinhole) : done!\n" + summary +
                  "                lens: aperture 0.25, focal distance 4.5\n\ndone!\n");
    EXPECT_EQ(run({kLens}, "0 7\n"),
              "Old lens : 0.25 4.5\nNew lens (aperture focal distance, aperture 0 for a pinhole) : done!\n");
    // Aperture 0 counts as no aperture, yet the distance 7 is kept, which is why the saved file
    // still has a lens line reading 0 7.
    EXPECT_FALSE(currentScene->lens().hasAperture());
    EXPECT_EQ(currentScene->lens().focalDistance(), 7.0);
    const std::string saved = dir_.file("lens.ray");
    run({kSaveRayFile}, saved + "\n");
    EXPECT_NE(readFileBytes(saved).find("#lens -- 0 7\n"), std::string::npos) << readFileBytes(saved);
}

TEST_F(MenuPromptTest, BadAnswersKeepTheOldValueAndLaterPromptsStillWork) {
    // The answers cover text that is no number, values out of range, nan, a missing second number
    // ("100") and 1e999, which is beyond the largest double of about 1.8e308. The image size cases
    // must stay last, since the checks after the loop read the size that the final good answer
    // sets.
    const struct {
        int entry;
        const char* answer;
        const char* error;
    } cases[] = {
        {kJittering, "abc", "ERROR: jitter must be an integer"},
        {kShadowRays, "x1", "ERROR: shadow rays must be an integer"},
        {kRecursiveDepth, "-1", "ERROR: recursive depth must be a non-negative integer"},
        {kRecursiveDepth, "deep", "ERROR: recursive depth must be a non-negative integer"},
        {kContributionLimit, "-0.5", "ERROR: contribution limit must be a non-negative double"},
        {kContributionLimit, "none", "ERROR: contribution limit must be a non-negative double"},
        {kAdaptiveThreshold, "-0.01", "ERROR: adaptive threshold must be a non-negative double"},
        {kAdaptiveThreshold, "nan", "ERROR: adaptive threshold must be a non-negative double"},
        {kAdaptiveThreshold, "1e999", "ERROR: adaptive threshold must be a non-negative double"},
        {kAdaptiveThreshold, "fine", "ERROR: adaptive threshold must be a non-negative double"},
        {kLens, "-0.1 5", kLensError},
        {kLens, "0.1 0", kLensError},
        {kLens, "0.1 -2", kLensError},
        {kLens, "nan 5", kLensError},
        {kLens, "0.1 1e999", kLensError},
        {kLens, "wide open", kLensError},
        {kImageSize, "-5 20", "ERROR: width and height must be positive integers"},
        {kImageSize, "100", "ERROR: width and height must be positive integers"},
        {kImageSize, "wide high", "ERROR: width and height must be positive integers"},
    };
    for (const auto& c : cases) {
        // Starts each case from the defaults, so the good answer of the case before can't affect
        // it.
        SetUp();
        // The bad answer, then a good one at the same prompt.
        const std::string good = c.entry == kImageSize ? "100 120" : c.entry == kLens ? "0.5 3" : "2";
        // The same prompt runs twice on one stream. If the first left part of its line unread,
        // such as the "open" of "wide open", the second would read that in place of the good
        // answer and fail too.
        const std::string out = run({c.entry, c.entry}, std::string(c.answer) + "\n" + good + "\n");
        const std::size_t error = out.find(std::string(c.error) + "\ndone!\n");
        EXPECT_NE(error, std::string::npos) << c.answer << "\n" << out;
        // The search starts one character past the first error, so it finds only a second one,
        // which would mean that the good answer was refused.
        EXPECT_EQ(out.find("ERROR", error + 1), std::string::npos) << c.answer << "\n" << out;
    }
    // Both values of "100 120" are above the minimum of 64 and are stored unchanged.
    EXPECT_EQ(renderOptions->width, 100);
    EXPECT_EQ(renderOptions->height, 120);
}

TEST_F(MenuPromptTest, ImageSizeRaisesSmallValuesAndReplacesTheImage) {
    // As if a picture had been ray traced, so the check of showPreview below shows that the new
    // size brings the preview back.
    showPreview = false;
    EXPECT_EQ(run({kImageSize}, "10 20\n"), "Old size : 300 300\nNew size (int int) : done!\n");
    // Each side is raised to 64 by itself: 10 becomes 64 and 20 becomes 64, so the proportions
    // aren't kept.
    EXPECT_EQ(renderOptions->width, 64);
    EXPECT_EQ(renderOptions->height, 64);
    ASSERT_NE(currentImage, nullptr);
    EXPECT_EQ(currentImage->width(), 64);
    EXPECT_EQ(currentImage->height(), 64);
    EXPECT_TRUE(showPreview);

    // A size no image can have is refused; the old image stays.
    const std::string out = run({kImageSize}, "100000 100000\n");
    EXPECT_NE(out.find("ERROR: cannot create an image of 100000 x 100000 pixels\n"), std::string::npos) << out;
    // The options must keep the old size along with the image; otherwise the two would disagree
    // after a refused answer.
    EXPECT_EQ(renderOptions->width, 64);
    EXPECT_EQ(currentImage->width(), 64);
}

TEST_F(MenuPromptTest, AtTheEndOfTheInputEveryPromptFailsOnce) {
    // With no input at all, each prompt reports one error and ends without asking again, and the
    // entries after it still run.
    const std::string out = run({kJittering, kOpen, kSaveRayFile, kImageSize, kJittering}, "");
    EXPECT_EQ(out,
              "Old jitter rays : 0\nNew jitter rays (int) : ERROR: jitter must be an integer\ndone!\n"
              "Open file (string) : ERROR: couldn't read filename\ndone!\n"
              "Save rayfile as (string) : ERROR: couldn't read filename\ndone!\n"
              "Old size : 300 300\nNew size (int int) : ERROR: width and height must be positive integers\ndone!\n"
              "Old jitter rays : 0\nNew jitter rays (int) : ERROR: jitter must be an integer\ndone!\n");
}

TEST_F(MenuPromptTest, OpenAfterANumberReadsTheNextLine) {
    const std::string path = dir_.write("my scene.ray", kScene);
    // The depth prompt has to consume the line end after the 2, or Open would read the empty rest
    // of that line as its file name. The quotes around the path are removed before it is stored.
    const std::string out = run({kRecursiveDepth, kOpen}, "2\n\"" + path + "\"\n");
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(std::string(renderOptions->source.data()), path);
    EXPECT_EQ(currentScene->lights().size(), 1u);
}

TEST_F(MenuPromptTest, OpenTakesTheWholeLineWithoutQuotes) {
    const std::string path = dir_.write("with blank.ray", kScene);
    EXPECT_EQ(run({kOpen}, path + "\n"), "Open file (string) : done!\n");
    EXPECT_EQ(currentScene->lights().size(), 1u);

    // A missing file keeps the scene and its file; Reload reads that file.
    EXPECT_EQ(run({kOpen, kReload}, path + ".missing\n"),
              "Open file (string) : ERROR: couldn't open " + path + ".missing\ndone!\ndone!\n");
    EXPECT_EQ(currentScene->lights().size(), 1u);
    EXPECT_EQ(std::string(renderOptions->source.data()), path);
}

TEST_F(MenuPromptTest, OpenRefusesANameThatDoesNotFit) {
    // A name of exactly this many characters leaves no room for the terminating NUL.
    const std::string tooLong(RenderOptions::kPathCapacity, 'n');
    const std::string path = dir_.write("scene.ray", kScene);
    // The second Open succeeds only if the first consumed all of the overlong line.
    EXPECT_EQ(run({kOpen, kOpen}, tooLong + "\n" + path + "\n"),
              "Open file (string) : ERROR: couldn't read filename\ndone!\n"
              "Open file (string) : done!\n");
    EXPECT_EQ(currentScene->lights().size(), 1u);
}

TEST_F(MenuPromptTest, SavedRayFileLoadsAgain) {
    const std::string path = dir_.write("scene.ray", kScene);
    const std::string saved = dir_.file("saved.ray");
    // Unlike Open, Save RayFile takes just the first word of the line. The file is therefore
    // saved.ray, which the next run opens under that name.
    EXPECT_EQ(run({kOpen, kSaveRayFile}, path + "\n" + saved + " ignored words\n"),
              "Open file (string) : done!\nSave rayfile as (string) : done!\n");
    // Saving a ray file doesn't set the destination in the options.
    EXPECT_EQ(renderOptions->destination[0], '\0');
    EXPECT_EQ(run({kOpen}, saved + "\n"), "Open file (string) : done!\n");
    EXPECT_EQ(currentScene->lights().size(), 1u);

    const std::string tooLong(RenderOptions::kPathCapacity, 'd');
    EXPECT_EQ(run({kSaveRayFile}, tooLong + "\n"),
              "Save rayfile as (string) : ERROR: couldn't read filename\ndone!\n");
    const std::string unwritable = dir_.file("no/such/dir.ray");
    EXPECT_EQ(run({kSaveRayFile}, unwritable + "\n"),
              "Save rayfile as (string) : ERROR: couldn't open " + unwritable + "\ndone!\n");
}

TEST_F(MenuPromptTest, SaveImageNeedsARayTracedPicture) {
    // Refused before the prompt is written, so the file name is never asked for.
    EXPECT_EQ(run({kSaveImage}, "out.bmp\n"), "ERROR: no image to save\ndone!\n");

    showPreview = false;  // as after Raytrace
    const std::string bmp = dir_.file("out.bmp");
    const std::string out = run({kSaveImage}, bmp + "\n");
    EXPECT_EQ(out.find("Save image as (string) : "), 0u) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // Reads the file back to show that it holds the full 300 pixel wide image.
    EXPECT_EQ(Image(bmp.c_str()).width(), 300);

    // The ending is matched without regard to case: .PNG is written as a PNG.
    const std::string png = dir_.file("out.PNG");
    EXPECT_EQ(run({kSaveImage}, png + "\n"), "Save image as (string) : Writing PNG " + png + "\ndone!\n");
    const Image saved(png.c_str());
    EXPECT_EQ(saved.width(), 300);
    EXPECT_EQ(saved.channels(), 3);

    // The reason goes on the line after the error.
    const std::string wrong = dir_.file("out.gif");
    EXPECT_EQ(run({kSaveImage}, wrong + "\n"), "Save image as (string) : ERROR: couldn't save image to " + wrong +
                                                  "\n  unknown image file type: the name must end in .bmp or .png\ndone!\n");
    const std::string nowhere = dir_.file("no/such/dir/out.bmp");
    // Here the reason is the system's own text for a missing directory.
    EXPECT_EQ(run({kSaveImage}, nowhere + "\n"), "Save image as (string) : ERROR: couldn't save image to " +
                                                    nowhere + "\n  No such file or directory\ndone!\n");
}

TEST_F(MenuPromptTest, TogglesReportTheNewState) {
    // Two toggles in one run, so the lights end up on again.
    EXPECT_EQ(run({kToggleLighting, kToggleLighting}, ""), "Lights off\ndone!\nLights on\ndone!\n");
    // The pointer to member lets one loop check a different flag for each entry.
    const struct {
        int entry;
        bool RenderOptions::*field;
        const char* label;
    } cases[] = {
        {13, &RenderOptions::transforms, "Transforms "},     {14, &RenderOptions::textures, "Textures "},
        {15, &RenderOptions::bumpMaps, "Bump maps "},        {16, &RenderOptions::transparency, "Transparency "},
        {17, &RenderOptions::backfaceCulling, "Backface Culling "},
    };
    for (const auto& c : cases) {
        // The state is read first instead of assumed, so the check holds whichever way a flag is
        // set by default.
        const bool before = renderOptions->*c.field;
        EXPECT_EQ(run({c.entry}, ""), std::string(c.label) + (before ? "off" : "on") + "\ndone!\n");
        EXPECT_EQ(renderOptions->*c.field, !before);
    }
}

TEST_F(MenuPromptTest, HelpAndPrintOptions) {
    const std::string help = run({kHelp}, "");
    std::istringstream lines(help);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        if (count >= 3 && count <= 14) {
            // The second column starts at the 23rd character.
            ASSERT_GT(line.size(), 22u) << line;
            EXPECT_EQ(line[21], ' ') << line;
            EXPECT_NE(line[22], ' ') << line;
        }
    }
    EXPECT_EQ(count, 17);  // sixteen lines and "done!"
    // The title is 20 characters, and the line end makes 21.
    EXPECT_EQ(help.substr(0, 21), "qrb kx417 ray tracer\n");
    EXPECT_NE(help.find("\nctrl-left mouse       turn the view about the surface under the pointer\n"
                        "                      (or the lens's focal point)\n"),
              std::string::npos);
    EXPECT_NE(help.find("\nq key                 quit\nl key                 live view on or off\n"
                        "f key                 focus the lens on the surface under the pointer\n\n"
                        "See the qv manual for a more detailed explanation.\ndone!\n"),
              std::string::npos);

    // With the defaults, the optional lines for threshold, path tracing, output flags and lens are
    // all left out.
    EXPECT_EQ(run({kPrintOptions}, ""),
              "              source: \n          image size: 300 x 300\n"
              "     recursive depth: 0\n  contribution limit: 0\n" + defaultThreadsLine() + "\ndone!\n");
}

}  // namespace

TEST_F(MenuPromptTest, OpenAndReloadNameThePlacesOfTheReadersMessages) {
    const std::string path =
        dir_.write("warned.ray", "#version QRBKX417FALL2002\n#camera 0 0 5  0 0 -1  0 1 0  3O\n#rayfile_end\n");
    const std::string message = "WARNING: expected a number, read \"3O\" as 3\n  --> " + path + ":2:31\n";
    // Reload reads the file anew, so the warning comes a second time, now without a prompt before
    // it.
    EXPECT_EQ(run({kOpen, kReload}, path + "\n"),
              "Open file (string) : " + message + "done!\n" + message + "done!\n");
}

TEST_F(MenuPromptTest, PrintOptionsShowsTheOutputFlagsAndTheLensAndMeshFilesOfTheOpenScene) {
    // The vertices span x from 0 to 2, y from 0 to 1 and z from -1 to 0, which gives the box (0,
    // 0, -1) to (2, 1, 0) expected below. The scene names the mesh by its bare file name, so it
    // must lie in the same directory.
    dir_.write("tri.obj", "v 0 0 0\nv 2 0 0\nv 0 1 -1\nf 1 2 3\n");
    const std::string path = dir_.write("mesh.ray",
                                        "#version QRBKX417FALL2002\n#camera 0 0 5  0 0 -1  0 1 0  30\n"
                                        "#material -n grey -- 0.2 0.2 0.2  0.7 0.7 0.7  0 0 0  0 0 0  0 0 1\n"
                                        "#lens -- 0.25 6\n#mesh -m grey -f tri.obj --\n#rayfile_end\n");
    run({kOpen}, path + "\n");
    renderOptions->bumpMaps = true;
    renderOptions->srgb = true;
    const std::string printed = run({kPrintOptions}, "");
    // This match stops after "mesh: " and the next one starts at "tri.obj", so whatever directory
    // is printed between them isn't checked.
    EXPECT_NE(printed.find("contribution limit: 0\n" + defaultThreadsLine() +
                           "           bump maps: on\n         sRGB output: on\n\n"
                           "                lens: aperture 0.25, focal distance 6\n                mesh: "),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("tri.obj: 1 triangle, from (0, 0, -1) to (2, 1, 0)\n\ndone!\n"), std::string::npos)
        << printed;
}
