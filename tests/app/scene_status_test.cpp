// The exit status of a batch run follows what the scene reader reported: a
// scene with errors is neither rendered nor saved, the destination keeps what
// it held and the run fails; warnings alone do not change the status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// The text names out.bmp because the runs below pass that relative name to -d. It carries no
// newline; the loop that searches for it adds one.
const std::string kNotWritten = "ERROR: the scene has errors; nothing was rendered and out.bmp was not written";

// The shared opening defines the material red and has no #rayfile_end, so a case can append more
// directives and decide for itself whether to end the scene. Only the missing version case does
// without it.
const std::string kHead =
    "#version QRBKX417FALL2002\n"
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#light_point -- 1 1 1  0 5 5  1 0 0\n"
    "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n";

struct StatusCase {
    const char* label;
    std::string scene;
    // A process exit status keeps the low eight bits, so -1 arrives as 255.
    int status;                      // 0, or 255 for -1
    std::vector<std::string> lines;  // lines the run must print
    bool saved = true;               // whether a picture is written
};

// These bytes do not begin with BM, so no saved BMP can equal them, and any difference after the
// run means that the file was written over.
const char* const kOlderPicture = "the older picture";

TEST(BatchSceneStatusTest, ExitStatusFollowsTheReadersMessages) {
    // Entries that succeed leave the last field at its default of true; each failing entry has to
    // give false itself.
    const std::vector<StatusCase> cases = {
        {"clean scene", kHead + "#sphere -m red -- 0 0 0 1\n#rayfile_end\n", 0, {}},
        {"clean scene without #rayfile_end", kHead + "#sphere -m red -- 0 0 0 1\n", 0, {}},
        {"warnings only",
         kHead + "#sphere -m red -q -- 0 0 0 1\n/* a comment /* nested */\n#sphere -m red -- 2 0 0 1\n/* open",
         0,
         {"WARNING: ignoring unrecognized flag: -q", "WARNING: nested block comment ignored",
          "WARNING: block comment not closed"}},
        {"texture that does not load",
         kHead + "#material -n t -t missing.png -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n#sphere -m t -- 0 0 0 1\n", 0,
         {"WARNING: Unable to load texture for material: t"}},
        {"material name with a typo", kHead + "#sphere -m rde -- 0 0 0 1\n#rayfile_end\n", 255,
         {"ERROR: RayFile: couldn't find Material: rde", "ERROR: RayFile: couldn't make links", kNotWritten}, false},
        {"unrecognized directive", kHead + "#sphere -m red -- 0 0 0 1\n#shpere -m red -- 0 0 0 1\n", 255,
         {"ERROR: RayFile: unrecognized directive: #shpere", kNotWritten}, false},
        {"scene cut off in the middle of a directive", kHead + "#sphere -m red -- 2 0 0 1\n#sphere -m red -- 0 0", 255,
         {"ERROR: Sphere: unknown stream error", kNotWritten}, false},
        {"missing version", "#sphere -m red -- 0 0 0 1\n", 255,
         {"ERROR: RayFile: no RayFile found on stream", "     : possibly missing #version directive?"}, false},
        {"missing include", kHead + "#rayfile_include -n sub -f /nonexistent-qv-dir/nowhere.ray --\n", 255,
         {"ERROR: RayFile: couldn't open included rayfile sub : /nonexistent-qv-dir/nowhere.ray", kNotWritten}, false},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // Both files are in place before the run starts, since the older picture must exist for
        // the test to see whether it survives.
        dir.write("scene.ray", c.scene);
        dir.write("out.bmp", kOlderPicture);
        // The scene and the picture are given as relative names, which works because the run is
        // handed the temporary directory. The 8 x 8 size keeps each render short.
        const RunResult run = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "out.bmp", "-z", "8", "8"}, "", dir.path());
        // Checked apart from the status, so that a crash is reported as a crash and not merely as
        // a wrong number.
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, c.status) << run.stderrText;
        // Only a scene read without errors is rendered and saved.
        EXPECT_EQ(readFileBytes(dir.file("out.bmp")) != kOlderPicture, c.saved) << run.stderrText;
        // The added newline ties the match to the end of a line: "material: t" would not be
        // satisfied by a longer name. The start is left open, and neither order nor further lines
        // matter.
        for (const std::string& line : c.lines) EXPECT_NE(run.stderrText.find(line + "\n"), std::string::npos) << line;
        // The listed lines can only show what is present. For a successful run this also rules out
        // an error printed beside the expected warnings.
        if (c.status == 0) {
            EXPECT_EQ(run.stderrText.find("ERROR: "), std::string::npos) << run.stderrText;
        }
        EXPECT_EQ(run.stdoutText, "");
    }
}

}  // namespace
