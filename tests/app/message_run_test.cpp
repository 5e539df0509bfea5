// The messages of real runs of qv over small scenes, byte for byte: errors
// and warnings with the lines that name their place (a plain file, a chain
// of includes, the directive being linked in a macro or an included scene,
// the directive of a mesh or texture file), the image readers' lines, the
// messages raised while rendering (written once and counted, the same at
// any thread count), a command-line error, and the exit status of each.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// Every row of the table is one run of the program: its files go into a new directory, its flags
// are added to a fixed set, and the exit status and standard error are compared with the row. The
// expected text names lines and columns, so every blank and newline in the scene strings counts.
// These constants are the shared opening lines of the scenes, and adding a line to one of them
// moves the places expected in the rows that use it.
const std::string kV2005 = "#version QRBKX417FALL2005\n";
const std::string kCamera = "#camera 0 0 5  0 0 -1  0 1 0  30\n";
const std::string kRed = "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n";

// A lens, and a floor so far below a ball that the shading's vectors of the
// ball's reflections near its horizon cannot be normalised, in many rows.
const std::string kDistantFloor = kV2005 + "#camera 0 1 6  0 -0.28 -0.96  0 1 0  30\n#lens -- 0.1 6\n" +
                                  "#light_point -- 1 1 1  -3 5 5  1 0 0\n" + kRed +
                                  "#sphere -m red -- 0 0 0 1\n#plane -m red -- 0 -1e150 0  0 1 0\n";

// The files are kept in a vector of pairs because their order matters: the loop passes the first
// one to -s. A row needs at least one file, and may leave out usageFollows.
struct RunCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;  // name and content, the first is the scene
    std::vector<std::string> flags;                          // after -I -Q -s <scene> -d out.bmp
    int status;
    std::string output;  // standard error, {d} standing for the directory's path with a slash
    bool usageFollows = false;  // the output goes on with the usage text
};

// Puts the real directory into the expected text: with "/tmp/x/", "{d}out.bmp" becomes
// "/tmp/x/out.bmp". The text is taken by value, so the row itself stays as written.
std::string withDirectory(std::string text, const std::string& directory) {
    // The search goes on behind the inserted path. Starting again at the same position would never
    // end if the path itself contained "{d}".
    for (std::size_t at = text.find("{d}"); at != std::string::npos; at = text.find("{d}", at + directory.size()))
        text.replace(at, 3, directory);
    return text;
}

// Lines and columns count from 1, and a column points to the start of a word: in "#sphere -m red
// -- 0 O 0 1" the letter O is in column 21. Rows with an ERROR line expect status 255. Rows with
// only warnings or image readers' lines expect 0 and a written picture, so a missing texture does
// not stop the rendering.
TEST(MessageRun, EveryKindOfMessageAndPlaceIsWrittenAsBefore) {
    // In the include chain the innermost file comes first, followed by the directives that
    // included it, out to the scene. The unknown directive in column 28 is reported before the
    // missing material of the sphere in column 1, because links are made after the file is read.
    // The scene without a version line is reported at 2:1, the position just after its only line.
    // The two lens rows differ only in -t and must give identical text, including the count of
    // 156.
    const std::vector<RunCase> cases = {
        {"a plain file: a warning, a flag error and the errors of its directive after it",
         {{"scene.ray", kV2005 + kCamera + kRed + "#sphere -m red -- 0 O 0 1\n#sphere -m red 7 -- 0 0 0 1\n"}},
         {"-z", "4", "4"},
         255,
         "WARNING: expected a number, read \"O\" as 0\n"
         "  --> {d}scene.ray:4:21\n"
         "ERROR: unexpected symbol: 7\n"
         "  --> {d}scene.ray:5:16\n"
         "ERROR: Sphere: flag parsing failed!\n"
         "  --> {d}scene.ray:5:16\n"
         "ERROR: RayFile: unknown stream error\n"
         "  --> {d}scene.ray:5:16\n"
         "ERROR: the scene has errors; nothing was rendered and {d}out.bmp was not written\n"},
        {"an include chain and a missing material linked in an included file",
         {{"main.ray", kV2005 + kCamera + "#rayfile_include -n a -f mid.ray --\n#rayfile_instance a\n"},
          {"mid.ray", kV2005 + "\n  #rayfile_include -n b -f leaf.ray --\n#rayfile_instance b\n"},
          {"leaf.ray", kV2005 + "#sphere -m nope -- 0 0 0 1 #bogus\n"}},
         {"-z", "4", "4"},
         255,
         "ERROR: RayFile: unrecognized directive: #bogus\n"
         "  --> {d}leaf.ray:2:28\n"
         "  included from {d}mid.ray:3:3\n"
         "  included from {d}main.ray:3:1\n"
         "ERROR: RayFile: couldn't find Material: nope\n"
         "  --> {d}leaf.ray:2:1\n"
         "  included from {d}mid.ray:3:3\n"
         "  included from {d}main.ray:3:1\n"
         "ERROR: RayFile: couldn't make links\n"
         "  --> {d}leaf.ray:2:1\n"
         "  included from {d}mid.ray:3:3\n"
         "  included from {d}main.ray:3:1\n"
         "ERROR: the scene has errors; nothing was rendered and {d}out.bmp was not written\n"},
        {"macro linking: a material missing in a body",
         {{"scene.ray", kV2005 + kCamera + kRed +
                            "#macro_begin -n m --\n   #sphere -m none -- 0 0 0 1\n#macro_end\n#macro_instance m\n"}},
         {"-z", "4", "4"},
         255,
         "ERROR: RayFile: couldn't find Material: none\n"
         "  --> {d}scene.ray:5:4\n"
         "ERROR: RayFile: couldn't make links\n"
         "  --> {d}scene.ray:5:4\n"
         "ERROR: the scene has errors; nothing was rendered and {d}out.bmp was not written\n"},
        {"macro linking: a cyclic instance",
         {{"scene.ray", kV2005 + kCamera + "#macro_begin -n c --\n #macro_instance c\n#macro_end\n#macro_instance c\n"}},
         {"-z", "4", "4"},
         255,
         "ERROR: Macro: cyclic instance of macro c\n"
         "  --> {d}scene.ray:4:2\n"
         "ERROR: RayFile: couldn't make links\n"
         "  --> {d}scene.ray:4:2\n"
         "ERROR: the scene has errors; nothing was rendered and {d}out.bmp was not written\n"},
        {"a missing macro inside a group",
         {{"scene.ray", kV2005 + kCamera + "#group_begin --\n  #macro_instance gone\n#group_end\n"}},
         {"-z", "4", "4"},
         255,
         "ERROR: RayFile: couldn't find Macro: gone\n"
         "  --> {d}scene.ray:4:3\n"
         "ERROR: RayFile: couldn't make links\n"
         "  --> {d}scene.ray:4:3\n"
         "ERROR: the scene has errors; nothing was rendered and {d}out.bmp was not written\n"},
        {"mesh files: a face past the vertices, a file of no OBJ statement, a material the library lacks",
         {{"scene.ray", kV2005 + kCamera + kRed +
                            "#mesh -m red -f bad.obj --\n#mesh -m red -f foo.obj --\n\n #mesh -m red -f lib.obj --\n"},
          {"bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
          {"foo.obj", "foo 1 2 3\nv 0 0 0\n"},
          {"lib.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl absent\nf 1 2 3\n"},
          {"lib.mtl", "newmtl present\nKd 1 0 0\n"}},
         {"-z", "4", "4"},
         255,
         "ERROR: Mesh: {d}bad.obj:4: vertex index 9 out of range (3 in the file)\n"
         "  --> {d}scene.ray:4:25\n"
         "ERROR: Mesh: {d}foo.obj:1: not an OBJ file (unknown statement \"foo\")\n"
         "  --> {d}scene.ray:5:25\n"
         "WARNING: Mesh: {d}lib.obj:5: material absent is not defined in the file's material libraries; its faces take the mesh's material\n"
         "  --> {d}scene.ray:7:26\n"
         "ERROR: the scene has errors; nothing was rendered and {d}out.bmp was not written\n"},
        {"texture files: one missing, one that is no image",
         {{"scene.ray", kV2005 + kCamera + "#material -n t -t gone.png -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n"
                                           "#material -n u -u text.bmp -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n"
                                           "#sphere -m t -- 0 0 0 1\n#sphere -m u -- 0 0 0 1\n"},
          {"text.bmp", "BM but not a picture\n"}},
         {"-z", "4", "4"},
         0,
         "Couldn't open file {d}gone.png\n"
         "     : image file {d}gone.png not read (the formats read are PNG, JPEG, BMP, TGA and Radiance HDR)\n"
         "WARNING: Unable to load texture for material: t\n"
         "  --> {d}scene.ray:3:63\n"
         "Something is wrong with the image or it is not in a format we can read.\n"
         "     : image file {d}text.bmp not read (the formats read are PNG, JPEG, BMP, TGA and Radiance HDR)\n"
         "WARNING: Unable to load bump map for material: u\n"
         "  --> {d}scene.ray:4:63\n"
         "Writing BMP {d}out.bmp\n"},
        {"a lens without -j, and a vector message of many rows, counted, on one thread",
         {{"scene.ray", kDistantFloor}},
         {"-z", "24", "24", "-t", "1"},
         0,
         "WARNING: Lens: depth of field needs -j 2 or more; the camera stays a pinhole\n"
         "Cannot normalize 0-length vector \n"
         "Cannot normalize 0-length vector (156 times in this render)\n"
         "Writing BMP {d}out.bmp\n"},
        {"the same on five threads",
         {{"scene.ray", kDistantFloor}},
         {"-z", "24", "24", "-t", "5"},
         0,
         "WARNING: Lens: depth of field needs -j 2 or more; the camera stays a pinhole\n"
         "Cannot normalize 0-length vector \n"
         "Cannot normalize 0-length vector (156 times in this render)\n"
         "Writing BMP {d}out.bmp\n"},
        {"a flag the command line does not know", {{"scene.ray", kV2005}}, {"-y"}, 255,
         "ERROR: unrecognized flag: -y\n", true},
        {"a scene with no version line", {{"scene.ray", "#sphere -m red -- 0 0 0 1\n"}}, {"-z", "4", "4"}, 255,
         "ERROR: RayFile: no RayFile found on stream\n"
         "     : possibly missing #version directive?\n"
         "  --> {d}scene.ray:2:1\n"},
    };
    // A row's label is traced because all rows share the same checks, and a failure would not
    // otherwise say which run it belongs to.
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new directory for each row keeps files with the same name, such as scene.ray, from
        // mixing between runs.
        TempDir dir;
        for (const auto& file : c.files) dir.write(file.first, file.second);
        // The scene and the output are passed with their full paths, since runQv is given no
        // directory to run in here. That is why the expected messages carry {d} before these
        // names, and also before the files that the scene refers to by bare name.
        std::vector<std::string> args = {"-I", "-Q", "-s", dir.file(c.files.front().first), "-d", dir.file("out.bmp")};
        // The row's flags come last, so the unknown -y is met after the scene and output have been
        // given.
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const RunResult run = runQv(args);
        EXPECT_EQ(run.status, c.status);
        // The path gets its slash here because {d} in the rows stands for the directory with the
        // slash included.
        const std::string expected = withDirectory(c.output, dir.path() + "/");
        // The usage text is checked only by its first word: 7 is the length of "usage: ". Even if
        // the output is shorter than that, substr from 0 is valid and the comparison simply fails.
        if (c.usageFollows)
            EXPECT_EQ(run.stderrText.substr(0, expected.size() + 7), expected + "usage: ");
        else
            EXPECT_EQ(run.stderrText, expected);
    }
}

}  // namespace
