// Numbers too large for any finite ray (a lens, a plane's point, a box, a
// scale) are refused where they are read, with one line and its place,
// instead of a vector message for every ray of the render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const std::string kScene =
    "#version QRBKX417FALL2005\n"
    "#background 0.1 0.1 0.1\n"
    "#camera 0 1 6  0 -0.28 -0.96  0 1 0  30\n"
    "#light_point -- 1 1 1  -3 5 5  1 0 0\n"
    "#material -n red -- 0.2 0 0  0.8 0.1 0.1  0.5 0.5 0.5  0 0 0  0.6 0 1\n"
    "#sphere -m red -- 0 0 0 1\n";

struct ExtremeCase {
    const char* label;
    std::string line;     // line 7 of the scene
    std::string message;  // the one message, without its place
    int column;           // of the number read last
};

TEST(ExtremeValues, AreRefusedAtReadingWithOneLine) {
    const std::vector<ExtremeCase> cases = {
        {"aperture", "#lens -- 1e308 7", "ERROR: Lens: aperture 1e+308: the lens radius may be at most 1e+150", 16},
        {"focal distance", "#lens -- 0.1 2e150",
         "ERROR: Lens: focal distance 2e+150: it may be at most 1e+150", 14},
        {"plane point", "#plane -m red -- 1e308 -1e308 0  0 1 0",
         "ERROR: Plane: point 1e+308 -1e+308 0: a coordinate may be at most 1e+150 in size; the plane is left out", 38},
        {"box size", "#box -m red -- 0 0 0  1e308 1 1",
         "ERROR: Box: size 1e+308 1 1: an edge length may be at most 1e+150; the box is left out", 31},
        {"box centre", "#box -m red -- 0 -1e200 0  1 1 1",
         "ERROR: Box: centre 0 -1e+200 0: a coordinate may be at most 1e+150 in size; the box is left out", 32},
        {"scale", "#group_begin -- #scale 1 1e308 1\n#sphere -m red -- 0 0 0 1\n#group_end",
         "ERROR: Group: scale 1 1e+308 1: a factor may be at most 1e+150 in size; the scale is left out", 32},
    };
    for (const ExtremeCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string scene = dir.write("scene.ray", kScene + c.line + "\n#rayfile_end\n");
        const RunResult run =
            runQv({"-I", "-Q", "-s", scene, "-d", dir.file("out.bmp"), "-z", "40", "40", "-j", "2"});
        EXPECT_EQ(run.status, 255);
        // The reading's one line, then the batch run's refusal to render.
        EXPECT_EQ(run.stderrText, c.message + "\n  --> " + scene + ":7:" + std::to_string(c.column) +
                                      "\nERROR: the scene has errors; nothing was rendered and " +
                                      dir.file("out.bmp") + " was not written\n");
    }
}

// A version 2002 group's matrix is refused as a scale is; its translation
// may be as large as any coordinate.
TEST(ExtremeValues, AMatrixThatScalesBeyondTheLimitIsRefused) {
    const std::string head =
        "#version QRBKX417FALL2002\n#camera 0 1 6  0 -0.28 -0.96  0 1 0  30\n"
        "#light_point -- 1 1 1  -3 5 5  1 0 0\n"
        "#material -n red -- 0.2 0 0  0.8 0.1 0.1  0.5 0.5 0.5  0 0 0  0.6 0 1\n#group_begin -- ";
    const std::string tail = "\n#sphere -m red -- 0 0 0 1\n#group_end\n#rayfile_end\n";
    TempDir dir;
    const std::string huge = dir.write("huge.ray", head + "1 0 0 0  0 -1e200 0 0  0 0 1 0  0 0 0 1" + tail);
    const RunResult refused = runQv({"-I", "-Q", "-s", huge, "-d", dir.file("out.bmp"), "-z", "8", "8"});
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.stderrText.rfind("ERROR: Group: matrix element -1e+200: an element of the turning and scaling "
                                       "part may be at most 1e+150 in size; the matrix is left out\n  --> " +
                                           huge + ":5:55\n",
                                       0),
              0u)
        << refused.stderrText;
    const std::string far = dir.write("far.ray", head + "1 0 0 1e200  0 1 0 0  0 0 1 0  0 0 0 1" + tail);
    const RunResult moved = runQv({"-I", "-Q", "-s", far, "-d", dir.file("out.bmp"), "-z", "8", "8"});
    EXPECT_EQ(moved.status, 0) << moved.stderrText;
}

// The largest values allowed are read as before.
TEST(ExtremeValues, TheLimitItselfIsAllowed) {
    TempDir dir;
    const std::string scene = dir.write(
        "scene.ray", kScene + "#lens -- 1e150 1e150\n#group_begin -- #scale 1e150 -1e150 1\n"
                              "#box -m red -- 1e150 0 -1e150  1e150 1e150 1e150\n#group_end\n"
                              "#plane -m red -- 1e150 -1e150 0  0 1 0\n#rayfile_end\n");
    const RunResult run = runQv({"-I", "-Q", "-s", scene, "-d", dir.file("out.bmp"), "-z", "4", "4"});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("ERROR"), std::string::npos) << run.stderrText;
}

}  // namespace
