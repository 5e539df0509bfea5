// qv built without the window (QV_WINDOW=OFF): the interactive mode is one
// line and a failed status, whatever else the command line or the
// environment holds, and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const std::string kNoWindow =
    "ERROR: this qv was built without the interactive viewer; for batch mode give -I as the first argument\n";

TEST(InteractiveWithoutWindow, SaysSoInOneLineAndFails) {
    const TempDir dir;
    const std::string scene = dir.file("scene.ray");
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"-s", scene, "-z", "8", "8"},
        {"-l", "-p"},
        {"-display", ":0"},
    };
    for (const RunEnvironment& environment :
         {RunEnvironment{{"DISPLAY"}, {}}, RunEnvironment{{}, {"DISPLAY=:0"}}}) {
        for (const std::vector<std::string>& args : commandLines) {
            const RunResult run = runQv(args, "", dir.path(), 0, environment);
            EXPECT_EQ(run.status, 255) << args.size() << " arguments";
            EXPECT_EQ(run.stderrText, kNoWindow) << args.size() << " arguments";
            EXPECT_EQ(run.stdoutText, "") << args.size() << " arguments";
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
