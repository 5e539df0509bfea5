// A batch run refuses, before rendering and without writing anything, a
// destination that is one of the files the scene was read from or loaded,
// and a source that holds no scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/summary_lines.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Builds a scene in a temporary directory, runs the qv binary on it and checks both what it prints
// and what is left on disk. makeScene lays out a scene whose inputs are reached through an
// include, textures, meshes and a material library; the first test aims the destination at these
// inputs in turn, and snapshot, taken before and after the run, shows whether anything changed.
// The other two tests pass a source that holds no readable scene and check that out.bmp keeps its
// old bytes. kHead opens the scene without a #rayfile_end, so makeScene has to append one last.
const std::string kHead =
    "#version QRBKX417FALL2002\n"
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#light_point -- 1 1 1  0 5 5  1 0 0\n";
// Goes straight after a material's flags: the leading " --" ends them and the newline ends the
// directive.
const std::string kColours = " -- 0.2 0.2 0.2  0.8 0.8 0.8  0 0 0  0 0 0  0.5 0 1\n";

// Every entry under the directory with a short fingerprint of what it holds:
// a file's size and hash, a symbolic link's target.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // The map sorts by name, so two snapshots compare equal whatever order the directory walk
    // gives.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // The link test has to come first: is_regular_file follows links, so a link to a file
        // would otherwise be hashed as its target.
        if (entry.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            const std::string bytes = readFileBytes(entry.path().string());
            // std::hash promises equal results only within one process, which is enough because
            // both snapshots are taken by the same test run.
            files[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
        } else {
            files[name] = "directory";
        }
    }
    return files;
}

// A scene directory: scene.bmp (a scene file with a picture's name),
// parts/part.bmp (an included scene with its own texture), tx/checker.bmp
// and tx/bump.bmp (a texture and a bump map), models/mesh.bmp and
// parts/leaf.bmp (OBJ meshes of the scene and of the included one; the
// first with its material library models/lib.bmp and that one's texture
// models/skin.bmp), and links to them.
void makeScene(const TempDir& dir) {
    const std::string picture = readFileBytes(std::string(QV_SOURCE_DIR) + "/tests/model/fixtures/grey200_2x2.bmp");
    // ASSERT_ macros return from the enclosing function without a value, so makeScene has to stay
    // void.
    ASSERT_FALSE(picture.empty());
    fs::create_directories(dir.file("tx"));
    fs::create_directories(dir.file("parts"));
    dir.write("tx/checker.bmp", picture);
    dir.write("tx/bump.bmp", picture);
    dir.write("tx/wood.bmp", picture);
    // Same bytes as the textures, yet no directive names this file, so it must remain an allowed
    // destination: being the same file counts, equal contents do not.
    dir.write("copy.bmp", picture);
    fs::create_directories(dir.file("models"));
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    // Starts a chain of inputs the scene never names itself: the mesh names lib.bmp, which names
    // skin.bmp, and both names are looked up beside the file that holds them, in models.
    dir.write("models/mesh.bmp", "mtllib lib.bmp\nusemtl skin\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\n");
    dir.write("models/lib.bmp", "newmtl skin\nKd 1 0 0\nmap_Kd skin.bmp\n");
    dir.write("models/skin.bmp", picture);
    dir.write("parts/leaf.bmp", triangle);
    // Paths in the included scene count from its own directory: ../tx/wood.bmp seen from parts is
    // tx/wood.bmp, which the refusal spells ./parts/../tx/wood.bmp.
    dir.write("parts/part.bmp", "#version QRBKX417FALL2002\n#material -n wood -t ../tx/wood.bmp" + kColours +
                                    "#material -n plain" + kColours +
                                    "#sphere -m wood -t -- 0 0 0 1\n#mesh -m plain -f leaf.bmp --\n#rayfile_end\n");
    // -t gives a material its texture and -u its bump map; the refusal message tells the two kinds
    // apart.
    dir.write("scene.bmp", kHead + "#material -n floor -t tx/checker.bmp" + kColours +
                               "#material -n rough -u tx/bump.bmp" + kColours + "#material -n plain" + kColours +
                               "#rayfile_include -n part -f parts/part.bmp --\n"
                               "#sphere -m floor -t -- 0 0 0 1\n#sphere -m rough -- 1 0 0 1\n"
                               "#mesh -m plain -f models/mesh.bmp --\n#rayfile_end\n");
    // A hard link has a path of its own and nothing to resolve, so comparing spellings or resolved
    // paths would not match it to scene.bmp.
    fs::create_hard_link(dir.file("scene.bmp"), dir.file("hard.bmp"));
    // A link's relative target counts from the directory holding the link, so it is given without
    // the temporary directory's path.
    fs::create_symlink("tx/bump.bmp", dir.file("soft.bmp"));
    fs::create_symlink("models/mesh.bmp", dir.file("mesh-link.bmp"));
}

struct RefusalCase {
    const char* label;
    // Empty stands for the absolute path of tx/checker.bmp, which is unknown until the loop has
    // made its directory.
    std::string destination;
    // Otherwise the kind and path of the input, as they follow "is the same file as " in the
    // error.
    std::string message;  // empty: the run renders and saves
};

TEST(BatchInputs, DestinationThatIsAnInputIsRefusedBeforeRendering) {
    const std::vector<RefusalCase> cases = {
        {"the scene itself", "scene.bmp", "the scene scene.bmp"},
        {"the scene by another spelling", "./tx/../scene.bmp", "the scene scene.bmp"},
        {"a hard link to the scene", "hard.bmp", "the scene scene.bmp"},
        {"the included scene", "parts/part.bmp", "the included scene ./parts/part.bmp"},
        {"the texture", "tx/checker.bmp", "the texture ./tx/checker.bmp"},
        {"the texture by an absolute path", "", "the texture ./tx/checker.bmp"},
        {"the bump map through a symbolic link", "soft.bmp", "the bump map ./tx/bump.bmp"},
        {"the included scene's texture", "tx/wood.bmp", "the texture ./parts/../tx/wood.bmp"},
        {"the mesh", "models/mesh.bmp", "the mesh ./models/mesh.bmp"},
        {"the mesh through a symbolic link", "mesh-link.bmp", "the mesh ./models/mesh.bmp"},
        {"the included scene's mesh", "parts/leaf.bmp", "the mesh ./parts/leaf.bmp"},
        {"the mesh's material library", "models/lib.bmp", "the material library ./models/lib.bmp"},
        {"the mesh material's texture", "models/skin.bmp", "the texture ./models/skin.bmp"},
        {"a copy of a texture", "copy.bmp", ""},
        {"a new file", "out.bmp", ""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each case, since the allowed destinations are really written.
        TempDir dir;
        makeScene(dir);
        const std::string destination = c.destination.empty() ? dir.file("tx/checker.bmp") : c.destination;
        const auto before = snapshot(dir.path());
        const RunResult r = runQv({"-I", "-Q", "-s", "scene.bmp", "-d", destination, "-z", "4", "4"}, "", dir.path());
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.stdoutText, "");
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.stderrText;
            EXPECT_EQ(r.stderrText, "Writing BMP " + destination + "\n");
            // Saving replaces the bytes of copy.bmp or adds out.bmp, so the snapshot has to
            // differ.
            EXPECT_NE(snapshot(dir.path()), before);
            continue;
        }
        // An exit status keeps its low eight bits, so -1 arrives as 255.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.stderrText,
                  "ERROR: destination " + destination + " is the same file as " + c.message + "; nothing was rendered\n");
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

struct UnreadableCase {
    const char* label;
    std::string source;  // the scene file's bytes
    // Pieces of the error text, joined in order after the settings summary.
    std::vector<std::string> lines;
};

TEST(BatchInputs, SourceWithoutAVersionLineRendersAndSavesNothing) {
    const std::string noScene =
        "ERROR: RayFile: no RayFile found on stream\n     : possibly missing #version directive?\n";
    // The position is where reading stopped: three newlines of blanks end at 4:1, two directives
    // at 3:1. The unknown type is reported at its own word, column 10, after the nine characters
    // of "#version ".
    const std::vector<UnreadableCase> cases = {
        {"empty file", "", {noScene, "  --> scene.ray:1:1\n"}},
        {"blanks only", "  \n\n\t\n", {noScene, "  --> scene.ray:4:1\n"}},
        {"directives without a version line", "#camera 0 0 5  0 0 -1  0 1 0  30\n#rayfile_end\n",
         {noScene, "  --> scene.ray:3:1\n"}},
        {"unknown file type", "#version QRBKX417SPRING2099\n#rayfile_end\n",
         {"ERROR: RayFile: unrecognized file type\n", "  --> scene.ray:1:10\n"}},
    };
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("scene.ray", c.source);
        dir.write("out.bmp", "keep");
        const RunResult r = runQv({"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "4", "4"}, "", dir.path());
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 255);
        // Without -Q the settings are printed before the scene is read, so they precede the error.
        std::string expected =
            "              source: scene.ray\n         destination: out.bmp\n          image size: 4 x 4\n"
            "     recursive depth: 0\n  contribution limit: 0\n" + defaultThreadsLine() + "\n";
        for (const std::string& line : c.lines) expected += line;
        EXPECT_EQ(r.stderrText, expected);
        EXPECT_EQ(readFileBytes(dir.file("out.bmp")), "keep");
        // Just scene.ray and out.bmp: the failed run must leave no extra file behind either.
        EXPECT_EQ(snapshot(dir.path()).size(), 2u);
    }
}

// A directory exists and has a name like any other source, so the reason line is what tells this
// failure from a missing file.
TEST(BatchInputs, DirectorySourceIsRefusedWithTheReason) {
    TempDir dir;
    fs::create_directories(dir.file("scenes"));
    dir.write("out.bmp", "keep");
    const RunResult r = runQv({"-I", "-Q", "-s", "scenes", "-d", "out.bmp"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.stderrText, "ERROR: couldn't open file scenes\n     : Is a directory\n");
    EXPECT_EQ(readFileBytes(dir.file("out.bmp")), "keep");
}

}  // namespace
