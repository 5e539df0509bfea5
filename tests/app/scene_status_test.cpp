// The exit status of a batch run follows what the scene reader reported: a
// scene with errors is still rendered and saved, but the run fails; warnings
// alone do not change the status. A file with no scene in it is not rendered.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const std::string kHead =
    "#version QRBKX417FALL2002\n"
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#light_point -- 1 1 1  0 5 5  1 0 0\n"
    "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n";

struct StatusCase {
    const char* label;
    std::string scene;
    int status;                      // 0, or 255 for -1
    std::vector<std::string> lines;  // lines the run must print
    bool saved = true;               // whether a picture is written
};

TEST(BatchSceneStatusTest, ExitStatusFollowsTheReadersMessages) {
    const std::vector<StatusCase> cases = {
        {"clean scene", kHead + "#sphere -m red -- 0 0 0 1\n#rayfile_end\n", 0, {}},
        {"clean scene without #rayfile_end", kHead + "#sphere -m red -- 0 0 0 1\n", 0, {}},
        {"warnings only",
         kHead + "#sphere -m red -q -- 0 0 0 1\n/* a comment /* nested */\n#sphere -m red -- 2 0 0 1\n/* open",
         0,
         {"WARNING: ignoring unrecognized flag: -q", "WARNING: nested block comment ignored",
          "WARNING: block comment not closed"}},
        {"material name with a typo", kHead + "#sphere -m rde -- 0 0 0 1\n#rayfile_end\n", 255,
         {"ERROR: RayFile: couldn't find Material: rde", "ERROR: RayFile: couldn't make links"}},
        {"unrecognized directive", kHead + "#sphere -m red -- 0 0 0 1\n#shpere -m red -- 0 0 0 1\n", 255,
         {"ERROR: RayFile: unrecognized directive: #shpere"}},
        {"scene cut off in the middle of a directive", kHead + "#sphere -m red -- 2 0 0 1\n#sphere -m red -- 0 0", 255,
         {"ERROR: Sphere: unknown stream error"}},
        {"missing version", "#sphere -m red -- 0 0 0 1\n", 255,
         {"ERROR: RayFile: no RayFile found on stream", "     : possibly missing #version directive?"}, false},
        {"missing include", kHead + "#rayfile_include -n sub -f /nonexistent-qv-dir/nowhere.ray --\n", 255,
         {"ERROR: RayFile: couldn't open included rayfile sub : /nonexistent-qv-dir/nowhere.ray"}},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string scene = dir.write("scene.ray", c.scene);
        const std::string image = dir.file("out.bmp");
        const RunResult run = runQv({"-I", "-Q", "-s", scene, "-d", image, "-z", "8", "8"});
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, c.status) << run.stderrText;
        // Whatever was read is rendered and saved; a file in which no scene
        // begins gives no picture.
        EXPECT_EQ(std::filesystem::exists(image), c.saved) << run.stderrText;
        for (const std::string& line : c.lines) EXPECT_NE(run.stderrText.find(line + "\n"), std::string::npos) << line;
        if (c.status == 0) {
            EXPECT_EQ(run.stderrText.find("ERROR: "), std::string::npos) << run.stderrText;
        }
        EXPECT_EQ(run.stdoutText, "");
    }
}

}  // namespace
