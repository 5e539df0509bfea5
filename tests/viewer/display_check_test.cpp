// Interactive mode without a reachable display ends with one line that says
// so and points at batch mode, before the window library is started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// Both messages end in this text, newline included, so comparing the whole of stderr also proves
// that nothing follows the one line.
const char* const kHint = "; for batch mode give -I as the first argument\n";

// The environment lists the variables to remove first and the NAME=value settings to add second:
// {{"DISPLAY"}, {}} runs without DISPLAY, {{}, {"DISPLAY="}} with an empty one.
struct DisplayCase {
    const char* label;
    std::vector<std::string> args;
    RunEnvironment environment;
    std::string expectedStderr;
};

TEST(InteractiveWithoutDisplay, SaysSoAndPointsAtBatchMode) {
    const std::string noDisplay = std::string("ERROR: no display for the interactive viewer (DISPLAY is not set)") + kHint;
    // An -I that is not the first argument still leaves the program in interactive mode. The last
    // case removes DISPLAY, so the :54322 in its message can only have come from the -display
    // argument.
    const std::vector<DisplayCase> cases = {
        {"no arguments, DISPLAY unset", {}, {{"DISPLAY"}, {}}, noDisplay},
        {"a scene, DISPLAY empty", {"-s", "scene.ray"}, {{}, {"DISPLAY="}}, noDisplay},
        {"batch flags given later", {"-s", "scene.ray", "-d", "out.bmp", "-I"}, {{"DISPLAY"}, {}}, noDisplay},
        {"display not reachable",
         {"-s", "scene.ray"},
         {{}, {"DISPLAY=:54321"}},
         std::string("ERROR: cannot open display :54321 for the interactive viewer") + kHint},
        {"-display argument not reachable",
         {"-display", ":54322", "-s", "scene.ray"},
         {{"DISPLAY"}, {}},
         std::string("ERROR: cannot open display :54322 for the interactive viewer") + kHint},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("scene.ray", "#version QRBKX417FALL2002\n#rayfile_end\n");
        const RunResult r = runQv(c.args, "", dir.path(), 0, c.environment);
        // Signal 0 together with the status tells an orderly exit from a crash.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.stderrText, c.expectedStderr);
        EXPECT_EQ(r.stdoutText, "");
    }
}

}  // namespace
