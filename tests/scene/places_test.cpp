// The places the reader gives its messages: the file, line and column of the
// token being read, or in the link step of the directive that named what is
// missing, and one line per including file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scene/group.h"
#include "scene/ray_file.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"
#include "scene_reading.h"

namespace {

const std::string kV2002 = "#version QRBKX417FALL2002\n";
const std::string kRed = "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n";

// The value is what the reader went on with: 0 when the token does not begin with a number, or the
// part before the first letter, so that 1O is reported as read as 1.
std::string expectedNumber(const std::string& token, const std::string& value = "0") {
    return "WARNING: expected a number, read \"" + token + "\" as " + value + "\n";
}

struct PlaceCase {
    const char* label;
    std::string text;
    std::string output;  // every line the read writes, {f} standing for the file's path
    // top-level nodes left after the read; a shape or group that was begun before the error still
    // counts
    std::size_t children;
};

// The search goes on behind the inserted path, so a path that itself held {f} would be left alone
// and the loop still ends.
std::string withPath(std::string text, const std::string& path) {
    for (std::size_t at = text.find("{f}"); at != std::string::npos; at = text.find("{f}", at + path.size()))
        text.replace(at, 3, path);
    return text;
}

// Lines and columns count from 1, and a tab is one column: the directive after a blank line and a
// tab is at 3:2. In "#sphere -m red -- 1 1 O 0.5" the O is the 23rd character, hence 3:23. At the
// end of an input without a line end the column is one past the last character: the camera line
// has 28, so 2:29.
TEST(MessagePlaces, EachMistakeNamesItsPlace) {
    // A directive met where a number was due gives one warning, even with two numbers missing, and
    // is still obeyed: the sphere after the forgotten radius is kept, so two children are
    // expected. Errors that follow from an earlier one repeat its place, as the three lines at
    // 3:16 do. In the link cases the place goes back to the directive that used the name, although
    // the reader has moved on by then.
    const std::vector<PlaceCase> cases = {
        {"radius forgotten before the end marker", kV2002 + kRed + "#sphere -m red -- 1 1 0\n#rayfile_end\n",
         expectedNumber("#rayfile_end") + "  --> {f}:4:1\n", 1},
        {"radius forgotten before another sphere",
         kV2002 + kRed + "#sphere -m red -- 1 1 0\n  #sphere -m red -- 1 1 0 1\n",
         expectedNumber("#sphere") + "  --> {f}:4:3\n", 2},
        {"camera missing its angle", kV2002 + "#camera 0 0 5  0 0 -1  0 1 0\n#light_point -- 1 1 1  0 5 5  1 0 0\n",
         expectedNumber("#light_point") + "  --> {f}:3:1\n", 0},
        {"several numbers forgotten: one warning", kV2002 + "#camera 0 0 5  0 0 -1  0 1\n\n#rayfile_end\n",
         expectedNumber("#rayfile_end") + "  --> {f}:4:1\n", 0},
        {"letter O for zero", kV2002 + kRed + "#sphere -m red -- 1 1 O 0.5\n",
         expectedNumber("O") + "  --> {f}:3:23\n", 1},
        {"a number with letters keeps its prefix", kV2002 + kRed + "#sphere -m red -- 1 1 0 1O\n",
         expectedNumber("1O", "1") + "  --> {f}:3:25\n", 1},
        {"the end marker read as a number", kV2002 + kRed + "#sphere -m red -u -- -- 0 0 0 1\n",
         expectedNumber("--") + "  --> {f}:3:19\n", 1},
        {"an unknown directive", kV2002 + "\n\t#spere -m red -- 0 0 0 1\n",
         "ERROR: RayFile: unrecognized directive: #spere\n  --> {f}:3:2\n", 0},
        {"a flag error and the directive's line after it", kV2002 + kRed + "#sphere -m red 5 -- 0 0 0 1\n#rayfile_end\n",
         "ERROR: unexpected symbol: 5\n  --> {f}:3:16\nERROR: Sphere: flag parsing failed!\n  --> {f}:3:16\n"
         "ERROR: RayFile: unknown stream error\n  --> {f}:3:16\n",
         1},
        {"a missing material names the shape's directive",
         kV2002 + kRed + "/* a comment\n over lines */ #sphere -m blue -- 0 0 0 1\n#rayfile_end\n",
         "ERROR: RayFile: couldn't find Material: blue\n  --> {f}:4:16\n"
         "ERROR: RayFile: couldn't make links\n  --> {f}:4:16\n",
         1},
        {"a missing macro inside a group names the instance",
         "#version QRBKX417FALL2005\n#group_begin --\n  #macro_instance nothing\n#group_end\n",
         "ERROR: RayFile: couldn't find Macro: nothing\n  --> {f}:3:3\n"
         "ERROR: RayFile: couldn't make links\n  --> {f}:3:3\n",
         1},
        {"a material missing in a macro body names the shape in the body",
         "#version QRBKX417FALL2005\n#macro_begin -n m --\n   #sphere -m none -- 0 0 0 1\n#macro_end\n"
         "#macro_instance m\n",
         "ERROR: RayFile: couldn't find Material: none\n  --> {f}:3:4\n"
         "ERROR: RayFile: couldn't make links\n  --> {f}:3:4\n",
         1},
        {"a missing include names the instance", kV2002 + "#rayfile_instance gone\n",
         "ERROR: RayFile: couldn't find RayFile: gone\n  --> {f}:2:1\nERROR: RayFile: couldn't make links\n  --> {f}:2:1\n",
         1},
        {"the end of the input inside a group", kV2002 + "#group_begin -- 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n\n",
         "ERROR: Group: unrecognized symbol: \n  --> {f}:4:1\n", 1},
        {"a message with a continuation line", "no version here\n",
         "ERROR: RayFile: no RayFile found on stream\n     : possibly missing #version directive?\n  --> {f}:2:1\n",
         0},
        {"the end of the input without a line end", kV2002 + "#camera 0 0 5  0 0 -1  0 1 0",
         "ERROR: Camera: unknown stream failure\n  --> {f}:2:29\n", 0},
        {"a radius forgotten at the end of the input without a line end", kV2002 + kRed + "#sphere -m red -- 1 1 0",
         "ERROR: Sphere: unknown stream error\n  --> {f}:3:24\n", 1},
        {"carriage returns count as columns", kV2002 + "#sphere -m red -- 1 1 x 1\r\n#spere\r\n",
         expectedNumber("x") + "  --> {f}:2:23\nERROR: RayFile: unrecognized directive: #spere\n  --> {f}:3:1\n", 1},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each case, as the cases share the file name scene.ray.
        TempDir dir;
        const SceneRead read = readSceneText(dir, c.text);
        // The directory's name is known only at run time, so {f} is filled in here. The whole text
        // is compared, so an extra or repeated message fails the case too.
        EXPECT_EQ(read.output, withPath(c.output, dir.path() + "/scene.ray"));
        EXPECT_EQ(read.scene->root().children().size(), c.children);
    }
}

TEST(MessagePlaces, AScenePeekedAtForTransformsKeepsItsColumns) {
    TempDir dir;
    // The material may follow the group, as names are resolved after the scene has been read; the
    // warning about x is then the whole output.
    const SceneRead read = readSceneText(dir, "#version QRBKX417FALL2005\n#group_begin --\n#translate 0 0 -5\n"
                                              "#scale 1 1 1 #sphere -m red -- 0 0 0 x\n#group_end\n" + kRed);
    EXPECT_EQ(read.output, expectedNumber("x") + "  --> " + dir.path() + "/scene.ray:4:38\n");
}

TEST(MessagePlaces, ACleanSceneWritesNothing) {
    TempDir dir;
    // The radius 1e-310 is below the smallest normal double, about 2.2e-308. Conversions such as
    // strtod may report a range error for it, yet it is a number and must not bring a warning.
    const SceneRead read = readSceneText(
        dir, "// a comment\n" + kV2002 + kRed + "#camera 0 0 5 0 0 -1 0 1 0 30\n#sphere -m red -- 0 0 0 1e-310\n#rayfile_end\n");
    EXPECT_EQ(read.output, "");
    EXPECT_FALSE(read.failed);
}

TEST(MessagePlaces, TheExampleScenesReadWithoutAnyMessage) {
    int files = 0;
    // The iterator does not enter subdirectories, and it throws if the directory does not exist,
    // which fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QV_SOURCE_DIR) / "scenes")) {
        if (entry.path().extension() != ".ray") continue;
        ++files;
        EXPECT_EQ(readSceneFile(entry.path().string()).output, "") << entry.path();
    }
    // Without this count the test would pass on a directory that holds no .ray files, as the loop
    // would then compare nothing.
    EXPECT_GE(files, 10);
}

TEST(MessagePlaces, AnErrorThreeIncludesDeepNamesEveryFile) {
    TempDir dir;
    dir.write("inner.ray", kV2002 + kRed + "\n#sphere -m red -- 0 0 0 1 #spere\n");
    dir.write("middle.ray", kV2002 + "#rayfile_include -n c -f inner.ray --\n#rayfile_instance c\n");
    // The blank line and the three spaces put this include at 3:4, unlike the 2:1 of the other
    // two, so a place taken from the wrong file would show.
    dir.write("outer.ray", kV2002 + "\n   #rayfile_include -n b -f middle.ray --\n#rayfile_instance b\n");
    const std::string main = dir.write("main.ray", kV2002 + "#rayfile_include -n a -f outer.ray --\n");
    const SceneRead read = readSceneFile(main);
    const std::string d = dir.path() + "/";
    // The innermost file comes first, then the including ones outwards, each with the place of its
    // #rayfile_include and not of its #rayfile_instance. As the whole output is compared, the
    // including files must add no errors of their own.
    EXPECT_EQ(read.output, "ERROR: RayFile: unrecognized directive: #spere\n"
                           "  --> " + d + "inner.ray:4:27\n"
                           "  included from " + d + "middle.ray:2:1\n"
                           "  included from " + d + "outer.ray:3:4\n"
                           "  included from " + main + ":2:1\n");
}

TEST(MessagePlaces, AMaterialMissingInAnIncludedFileNamesBothFiles) {
    TempDir dir;
    dir.write("part.ray", kV2002 + "\n  #sphere -m nope -- 0 0 0 1\n");
    const std::string main = dir.write("main.ray", kV2002 + "#rayfile_include -n sub -f part.ray --\n#rayfile_instance sub\n");
    const SceneRead read = readSceneFile(main);
    const std::string place = "  --> " + dir.path() + "/part.ray:3:3\n  included from " + main + ":2:1\n";
    const std::string expected =
        "ERROR: RayFile: couldn't find Material: nope\n" + place + "ERROR: RayFile: couldn't make links\n" + place;
    // rfind from position 0 can match at the start alone, so this asks that the output begins with
    // the expected text; what follows is left open.
    EXPECT_EQ(read.output.rfind(expected, 0), 0u) << read.output;
}

// The program itself: the place lines go to standard error, a warning keeps
// status 0 and an error still fails the run.
TEST(MessagePlaces, TheProgramPrintsThePlacesAndKeepsItsStatuses) {
    TempDir dir;
    const std::string warned = dir.write("warned.ray", kV2002 + kRed + "#sphere -m red -- 0 0 O 1\n");
    const std::string broken = dir.write("broken.ray", kV2002 + "#spere\n");
    const std::string out = dir.path() + "/out.bmp";

    const RunResult ok = runQv({"-I", "-Q", "-s", warned, "-d", out, "-z", "4", "4"});
    EXPECT_EQ(ok.status, 0) << ok.stderrText;
    // The program writes other lines to standard error as well, such as the one naming the BMP it
    // writes, so the text is searched for and not compared whole.
    EXPECT_NE(ok.stderrText.find(expectedNumber("O") + "  --> " + warned + ":3:23\n"), std::string::npos)
        << ok.stderrText;

    const RunResult failed = runQv({"-I", "-Q", "-s", broken, "-d", out, "-z", "4", "4"});
    // A process status keeps eight bits, so -1 arrives as 255.
    EXPECT_EQ(failed.status, 255);
    EXPECT_NE(failed.stderrText.find("ERROR: RayFile: unrecognized directive: #spere\n  --> " + broken + ":2:1\n"),
              std::string::npos)
        << failed.stderrText;
}

}  // namespace
