// Meshes in a batch run of the real program: the summary line of every mesh
// file the scene loaded, once for two names of one file (none with -Q), and
// the reader's messages as a user meets them, with their places.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/summary_lines.h"
#include "support/temp_dir.h"

namespace {

// Each test writes a scene and its OBJ files to a temporary directory, runs the program inside it
// and compares the start of standard error with exact text. kSummary is the part of that text
// which precedes the mesh lines. It repeats the scene name, output name and 4 x 4 size given as
// flags in the runs below, so the two must change together.
const std::string kSummary =
    "              source: scene.ray\n         destination: out.png\n          image size: 4 x 4\n"
    "     recursive depth: 0\n  contribution limit: 0\n" + defaultThreadsLine() + "\n";

std::string sceneWith(const std::string& meshes) {
    return "#version QRBKX417FALL2005\n#camera 0 0 5  0 0 -1  0 1 0  30\n"
           "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n" +
           meshes;
}

// The face of ring.obj has five corners and is counted as 5 - 2 = 3 triangles. Its bounds take the
// smallest and largest of each coordinate separately: the -4 comes from the fourth vertex alone.
TEST(MeshRun, TheSummaryNamesEveryMeshFileOnceWithItsTrianglesAndBounds) {
    TempDir dir;
    dir.write("ring.obj", "v -2 -1 0.5\nv 3 -1 0.5\nv 3 1.25 0.5\nv 1 1.25 -4\nv -2 1.25 0.5\nf 1 2 3 4 5\n");
    dir.write("one.obj", "v 0 0 0\nv 1 0 0\nv 0 1e-7 0\nf 1 2 3\n");
    // The third directive spells the first file as ./ring.obj. It must add no line, and the lines
    // keep the order in which the files were first named.
    const std::string scene = sceneWith(
        "#mesh -m red -f ring.obj --\n#mesh -m red -f one.obj --\n#mesh -m red -f ./ring.obj --\n");
    dir.write("scene.ray", scene);
    const RunResult r = runQv({"-I", "-s", "scene.ray", "-d", "out.png", "-z", "4", "4"}, "", dir.path());
    EXPECT_EQ(r.status, 0);
    const std::string meshes =
        std::string("                mesh: ./ring.obj: 3 triangles, from (-2, -1, -4) to (3, 1.25, 0.5)\n") +
        "                mesh: ./one.obj: 1 triangle, from (0, 0, 0) to (1, 1e-07, 0)\n\n";
    // Only the beginning is compared, so whatever the run writes after the mesh lines does not
    // matter here.
    EXPECT_EQ(r.stderrText.substr(0, kSummary.size() + meshes.size()), kSummary + meshes);

    const RunResult quiet = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "out.png", "-z", "4", "4"}, "", dir.path());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.stderrText.find("mesh:"), std::string::npos) << quiet.stderrText;
}

// A file is known by its device and inode: a second name of it (a hard
// link) reads nothing again, where a copy is a file of its own.
TEST(MeshRun, TwoNamesOfOneFileAreReadOnce) {
    const struct Case {
        const char* what;
        bool hardLink;
        std::string meshLines;
    } cases[] = {
        {"a hard link", true, "                mesh: ./ring.obj: 3 triangles, from (-2, -1, -4) to (3, 1.25, 0.5)\n"},
        {"a copy", false,
         "                mesh: ./ring.obj: 3 triangles, from (-2, -1, -4) to (3, 1.25, 0.5)\n"
         "                mesh: ./other.obj: 3 triangles, from (-2, -1, -4) to (3, 1.25, 0.5)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string ring =
            dir.write("ring.obj", "v -2 -1 0.5\nv 3 -1 0.5\nv 3 1.25 0.5\nv 1 1.25 -4\nv -2 1.25 0.5\nf 1 2 3 4 5\n");
        // The link gives the same inode a second name, while the copy has equal bytes under an
        // inode of its own. Together the rows show that the file's identity decides, not its
        // content.
        if (c.hardLink) ASSERT_EQ(link(ring.c_str(), dir.file("other.obj").c_str()), 0);
        else dir.write("other.obj", readFileBytes(ring));
        dir.write("scene.ray", sceneWith("#mesh -m red -f ring.obj --\n#mesh -m red -f other.obj --\n"));
        const RunResult r = runQv({"-I", "-s", "scene.ray", "-d", "out.png", "-z", "4", "4"}, "", dir.path());
        EXPECT_EQ(r.status, 0);
        // The extra character is the newline that closes the block. A second mesh line in the hard
        // link row would stand in its place and fail the comparison.
        EXPECT_EQ(r.stderrText.substr(0, kSummary.size() + c.meshLines.size() + 1), kSummary + c.meshLines + "\n");
    }
}

TEST(MeshRun, ReaderMessagesCarryTheirPlaces) {
    struct Case {
        const char* what;
        std::string obj;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"UTF-16", std::string("\xfe\xff\0v\0 \0""0", 8),
         "ERROR: Mesh: ./m.obj: not an OBJ file (UTF-16 text; OBJ files are read as UTF-8)\n"},
        {"the first of two bad indices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\nf 1 2 5\n",
         "ERROR: Mesh: ./m.obj:4: vertex index 7 out of range (3 in the file)\n"},
        {"a file's first line", "root:x:0:0:root:/root:/bin/bash\n",
         "ERROR: Mesh: ./m.obj:1: not an OBJ file (unknown statement \"root:x:0:0:root:/root:/bin/bash\")\n"},
        {"an index cut to 32 digits", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 12345678901234567890123456789012345678\n",
         "ERROR: Mesh: ./m.obj:4: vertex index 12345678901234567890123456789012... out of range (3 in the file)\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("m.obj", c.obj);
        dir.write("scene.ray", sceneWith("#mesh -m red -f m.obj --\n"));
        const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "out.png", "-z", "4", "4"}, "", dir.path());
        const std::string& message = c.message;
        EXPECT_EQ(r.status, 255) << c.what;
        // The place line is 21 characters long with its newline. Column 23 is where the closing
        // "--" of the mesh directive begins. With -Q there is no summary, so the message is the
        // first thing written.
        EXPECT_EQ(r.stderrText.substr(0, message.size() + 21), message + "  --> scene.ray:4:23\n") << c.what;
    }
}

}  // namespace
