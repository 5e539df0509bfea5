// The real qv binary with "#lens": aperture 0 and one ray per pixel give the
// pinhole's bytes (the latter with one warning), a lens with jittered
// samples is the same on any number of threads and blurs what lies off its
// focal distance, and bad values are errors with their places.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// Flat emissive shapes, no lights: a disc on the left 5 units from the eye,
// one on the right 20 units away, in front of a grey wall.
std::string lensScene(const std::string& lens) {
    return "#version QRBKX417FALL2002\n"
           "#background 0 0 0\n"
           "#camera 0 0 10  0 0 -1  0 1 0  20\n" +
           lens +
           "#ambient 0 0 0\n"
           "#material -n white -- 0 0 0  0 0 0  0 0 0  1 1 1  0 0 1\n"
           "#material -n grey -- 0 0 0  0 0 0  0 0 0  0.2 0.2 0.2  0 0 1\n"
           "#sphere -m white -- -0.6 0 5  0.25\n"
           "#sphere -m white -- 2.4 0 -10  1\n"
           "#plane -m grey -- 0 0 -30  0 0 1\n"
           "#rayfile_end\n";
}

// No place line follows this text, unlike the messages about bad values, so it can be compared
// without knowing the scene's path.
const std::string kWarning = "WARNING: Lens: depth of field needs -j 2 or more; the camera stays a pinhole\n";

struct Render {
    RunResult run;
    std::string bytes;
};

Render render(const TempDir& dir, const std::string& sceneText, const std::vector<std::string>& flags) {
    const std::string scene = dir.write("scene.ray", sceneText);
    const std::string out = dir.file("out.bmp");
    // Renders in one test share the directory and this name. Without the removal, a run that wrote
    // nothing would leave the previous picture to be read as its own. The shared name also keeps
    // the path in the messages equal between runs.
    std::filesystem::remove(out);
    std::vector<std::string> args = {"-I", "-Q", "-s", scene, "-d", out, "-z", "48", "32"};
    args.insert(args.end(), flags.begin(), flags.end());
    Render r;
    r.run = runQv(args);
    r.bytes = readFileBytes(out);
    return r;
}

// The summed byte difference of two pictures' left or right halves.
long halfDifference(const TempDir& dir, const std::string& a, const std::string& b, bool left) {
    // Image loads from a path, so the bytes kept in memory go back to files first; each call
    // overwrites the two files of the call before.
    const std::string pa = dir.write("a.bmp", a);
    const std::string pb = dir.write("b.bmp", b);
    const Image ia(pa.c_str());
    const Image ib(pb.c_str());
    long sum = 0;
    // For the 48 pixel pictures made here, left means columns 0 to 23 and right columns 24 to 47.
    // The loops take their bounds from the first picture alone, so both must have the same size.
    const int half = ia.width() / 2;
    for (int y = 0; y < ia.height(); ++y)
        for (int x = left ? 0 : half; x < (left ? half : ia.width()); ++x) {
            const Image::Pixel p = ia.getPixel(x, y);
            const Image::Pixel q = ib.getPixel(x, y);
            for (int c = 0; c < 3; ++c) sum += std::abs(Image::quantize(p[c], 8) - Image::quantize(q[c], 8));
        }
    return sum;
}

TEST(LensRender, PinholeCasesGiveThePinholeBytes) {
    const struct {
        const char* what;
        std::string lens;
        std::vector<std::string> flags;
        std::string messages;
    } cases[] = {
        {"aperture 0 with jitter", "#lens -- 0 5\n", {"-j", "3"}, ""},
        {"a lens without -j", "#lens -- 0.3 5\n", {}, kWarning},
        {"a lens with -j 1", "#lens -- 0.3 5\n", {"-j", "1"}, kWarning},
        {"a lens with -j 0 on one thread", "#lens -- 0.3 5\n", {"-j", "0", "-t", "1"}, kWarning},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison picture is made with the same flags, so the lens line is the only thing
        // that can cause a difference.
        const Render pinhole = render(dir, lensScene(""), c.flags);
        const Render lens = render(dir, lensScene(c.lens), c.flags);
        ASSERT_EQ(pinhole.run.status, 0) << pinhole.run.stderrText;
        EXPECT_EQ(lens.run.status, 0);
        EXPECT_TRUE(lens.bytes == pinhole.bytes);
        // The warning has to stand once, ahead of what the pinhole run prints; a repeat for each
        // row or thread would fail here.
        EXPECT_EQ(lens.run.stderrText, c.messages + pinhole.run.stderrText);
    }
}

TEST(LensRender, TheFocalDistanceIsSharpAndTheRestBlurred) {
    TempDir dir;
    const std::vector<std::string> jitter = {"-j", "4"};
    const Render pinhole = render(dir, lensScene(""), jitter);
    ASSERT_EQ(pinhole.run.status, 0) << pinhole.run.stderrText;
    // Out of focus, a point spreads over a circle of radius aperture * |distance - focal| / focal,
    // measured at its own distance. With 0.4 and focus 5, the far disc spreads by 0.4 * 15 / 5 =
    // 1.2, more than its radius 1; with focus 20, the near one spreads by 0.4 * 15 / 20 = 0.3
    // against 0.25.
    const struct {
        const char* lens;
        bool sharpLeft;  // the near disc (left) is in focus, else the far one (right)
    } cases[] = {{"#lens -- 0.4 5\n", true}, {"#lens -- 0.4 20\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lens);
        const Render lens = render(dir, lensScene(c.lens), jitter);
        ASSERT_EQ(lens.run.status, 0) << lens.run.stderrText;
        EXPECT_EQ(lens.run.stderrText, pinhole.run.stderrText);
        const long sharp = halfDifference(dir, lens.bytes, pinhole.bytes, c.sharpLeft);
        const long blurred = halfDifference(dir, lens.bytes, pinhole.bytes, !c.sharpLeft);
        // The sharp half may differ a little, so the bound scales with it: a sharp sum of 500 asks
        // for more than 5000. The added 3000 makes a lens that changes nothing fail, since 0 is
        // not greater than 3000.
        EXPECT_GT(blurred, 4 * sharp + 3000) << "sharp half " << sharp << ", blurred half " << blurred;
    }
}

TEST(LensRender, ALensPictureIsTheSameOnAnyNumberOfThreads) {
    TempDir dir;
    const std::string scene = lensScene("#lens -- 0.4 5\n");
    const Render one = render(dir, scene, {"-j", "3", "-t", "1"});
    ASSERT_EQ(one.run.status, 0) << one.run.stderrText;
    for (const char* threads : {"4", "15"}) {
        const Render many = render(dir, scene, {"-j", "3", "-t", threads});
        EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
        EXPECT_EQ(many.run.stderrText, one.run.stderrText);
    }
    // Repeating the one-thread run catches samples that depend on the run itself, such as a seed
    // taken from the clock.
    EXPECT_TRUE(render(dir, scene, {"-j", "3", "-t", "1"}).bytes == one.bytes) << "a second run";
}

TEST(LensRender, BadValuesAreErrorsWithTheirPlaces) {
    const struct {
        const char* lens;
        std::string messages;  // {f} stands for the scene's path
    } cases[] = {
        {"#lens -- -0.5 5\n", "ERROR: Lens: aperture -0.5: the lens radius must be at least 0\n  --> {f}:4:15\n"},
        {"#lens -- 0.5 0\n", "ERROR: Lens: focal distance 0: it must be greater than 0\n  --> {f}:4:14\n"},
        {"#lens -- -1 -2\n",
         "ERROR: Lens: aperture -1: the lens radius must be at least 0\n  --> {f}:4:13\n"
         "ERROR: Lens: focal distance -2: it must be greater than 0\n  --> {f}:4:13\n"},
        {"#lens -- 0.5\n",
         "WARNING: expected a number, read \"#ambient\" as 0\n  --> {f}:5:1\n"
         "ERROR: Lens: focal distance 0: it must be greater than 0\n  --> {f}:5:1\n"},
        {"#lens 0.5 5\n",
         "ERROR: Lens: expected -- before the aperture and focal distance, read \"0.5\"\n  --> {f}:4:7\n"
         "ERROR: RayFile: unknown stream error\n  --> {f}:4:7\n"},
    };
    TempDir dir;
    const std::string path = dir.file("scene.ray");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lens);
        const Render r = render(dir, lensScene(c.lens), {"-j", "2"});
        EXPECT_EQ(r.run.status, 255);
        std::string expected = c.messages;
        // Each search starts again from the front, so the loop ends only because the path put in
        // does not itself contain {f}.
        for (std::size_t at = expected.find("{f}"); at != std::string::npos; at = expected.find("{f}"))
            expected.replace(at, 3, path);
        // Only the start of the output is compared; whatever the program prints after these
        // messages is left open.
        EXPECT_EQ(r.run.stderrText.substr(0, expected.size()), expected) << r.run.stderrText;
    }
}

}  // namespace
