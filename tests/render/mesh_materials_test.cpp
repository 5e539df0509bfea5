// End to end: an OBJ file's own materials (mtllib, usemtl) colour its faces
// in pictures the real program writes; a missing library or texture is one
// warning and the picture goes on; -M gives the picture of the file without
// materials.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "image/image.h"
#include "render/render_testing.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// The camera looks down -z at two quads filling the view: the left one
// (x < 0) and the right one; a white light along the view, no ambient
// light, so each pixel is its surface's diffuse colour. The faces before
// any usemtl and those of a missing material take "grey".
std::string scene(const std::string& meshFlags) {
    // meshFlags goes in right after "-m grey", so a value that isn't empty must start with its own
    // space, as " -M" does. The light shines straight down -z onto quads lying in z = 0, so the
    // cosine is 1 and a diffuse 0.5 shows as 0.5 * 255 = 127.5, rounded to the 128 of kGrey.
    return "#version QRBKX417FALL2005\n"
           "#background 0 0 0\n"
           "#ambient 0 0 0\n"
           "#camera 0 0 5  0 0 -1  0 1 0  30\n"
           "#light_dir -- 1 1 1  0 0 -1\n"
           "#material -n grey -- 0 0 0  0.5 0.5 0.5  0 0 0  0 0 0  0 0 1\n"
           "#mesh -m grey" + meshFlags + " -f quads.obj --\n"
           "#rayfile_end\n";
}

// The two quads, with texture coordinates, under the given statements: head
// before the first, middle between them.
std::string quads(const std::string& head, const std::string& middle) {
    return head +
           "v -30 -30 0\nv 0 -30 0\nv 0 30 0\nv -30 30 0\nv 30 -30 0\nv 30 30 0\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "f 1/1 2/2 3/3 4/4\n" + middle + "f 2/1 5/2 6/3 3/4\n";
}

constexpr const char* kRedGreen = "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\n";
const std::array<int, 3> kRed{255, 0, 0}, kGreen{0, 255, 0}, kGrey{128, 128, 128}, kBlue{0, 0, 255};

using Rendered = HalvesRun;

// The quiet default leaves just the line about writing the picture when nothing is wrong, so a
// test can compare standard error whole; tests that look for the mesh summary pass false.
Rendered render(const TempDir& dir, const std::string& meshFlags, bool quiet = true) {
    return renderHalves(dir, scene(meshFlags), quiet);
}

TEST(MeshMaterials, FacesTakeTheirMaterialsAndTheMeshMaterialWhereThereIsNone) {
    // "back_to_none" has a usemtl without a name, which returns to the mesh's own material.
    // "library_after_use" names green before any mtllib line, so a name can't be settled at the
    // moment its usemtl is read: the library that defines it may come later in the file.
    const struct {
        const char* label;
        std::string head, middle;
        std::array<int, 3> left, right;
    } cases[] = {
        {"red_green", "mtllib m.mtl\nusemtl red\n", "usemtl green\n", kRed, kGreen},
        {"before_usemtl", "mtllib m.mtl\n", "usemtl green\n", kGrey, kGreen},
        {"back_to_none", "mtllib m.mtl\nusemtl red\n", "usemtl\n", kRed, kGrey},
        {"library_after_use", "usemtl green\n", "usemtl red\nmtllib m.mtl\n", kGreen, kRed},
        {"marked_crlf_library", "mtllib bom.mtl\nusemtl red\n", "usemtl green\n", kRed, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("m.mtl", kRedGreen);
        // This library carries a byte order mark, CRLF line ends, a comment after a value, a blank
        // line and an upper-case KD, and must read just like kRedGreen. The last hex escape ends
        // where it does because the n of newmtl is no hex digit; a name starting with a to f would
        // be swallowed by it.
        dir.write("bom.mtl", "\xef\xbb\xbfnewmtl red\r\nKd 1 0 0 # pure\r\n\r\nnewmtl green\r\nKD 0 1 0\r\n");
        dir.write("quads.obj", quads(c.head, c.middle));
        const Rendered run = render(dir, "");
        ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
        // Comparing the whole text, not searching in it, also proves that no warning was given.
        EXPECT_EQ(run.result.stderrText, "Writing PNG out.png\n");
        EXPECT_EQ(run.left, c.left);
        EXPECT_EQ(run.right, c.right);
    }
}

TEST(MeshMaterials, TheSummaryCountsMaterialsAndTexturesOnlyForFilesWithMaterials) {
    TempDir dir;
    dir.write("m.mtl", kRedGreen);
    dir.write("quads.obj", quads("mtllib m.mtl\nusemtl red\n", "usemtl green\n"));
    const Rendered with = render(dir, "", false);
    // Each of the two quads is split in two, hence 4 triangles. The line end is part of the text
    // searched for, so nothing may follow the texture count.
    EXPECT_NE(with.result.stderrText.find(
                  "mesh: ./quads.obj: 4 triangles, from (-30, -30, 0) to (30, 30, 0), 2 materials, 0 textures\n"),
              std::string::npos)
        << with.result.stderrText;
    const Rendered ignored = render(dir, " -M", false);
    // Here the line must end right after the bounds, which shows that the material counts are left
    // out and not merely zero.
    EXPECT_NE(ignored.result.stderrText.find("mesh: ./quads.obj: 4 triangles, from (-30, -30, 0) to (30, 30, 0)\n"),
              std::string::npos)
        << ignored.result.stderrText;
}

TEST(MeshMaterials, TheIgnoreFlagGivesThePictureOfTheFileWithoutMaterials) {
    TempDir dir;
    dir.write("quads.obj", quads("", ""));
    const Rendered plain = render(dir, "");
    ASSERT_EQ(plain.result.status, 0);
    EXPECT_EQ(plain.left, kGrey);

    // The libraries of -M are not even looked for: a missing one says nothing.
    dir.write("m.mtl", kRedGreen);
    for (const char* library : {"m.mtl", "missing.mtl"}) {
        SCOPED_TRACE(library);
        dir.write("quads.obj", quads(std::string("mtllib ") + library + "\nusemtl red\n", "usemtl green\n"));
        const Rendered ignored = render(dir, " -M");
        EXPECT_EQ(ignored.result.stderrText, "Writing PNG out.png\n");
        // The whole file is compared, not just the two halves' colours. Had the materials been
        // read from m.mtl, the halves would be red and green instead of grey.
        EXPECT_EQ(ignored.bytes, plain.bytes);
    }
}

TEST(MeshMaterials, ATextureIsFoundThroughABackslashPathAndAnotherLetterCase) {
    TempDir dir;
    {
        Image blue(2, 2);
        const double value[3] = {0, 0, 1};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) blue.setPixel(x, y, value);
        std::filesystem::create_directory(dir.file("maps"));
        // Holds back what saving prints until the block ends, before the program itself is run.
        CaptureStderr quiet;
        ASSERT_EQ(blue.save(dir.file("maps/blue.png").c_str()), 0);
    }
    // The name has to be found past the -s option and its three numbers, with the backslash taken
    // as a separator and "Maps" and "Blue.PNG" matched to maps/blue.png.
    dir.write("m.mtl", "newmtl red\nKd 1 0 0\nnewmtl painted\nKd 0.3 0.3 0.3\nmap_Kd -s 1 1 1 .\\Maps\\Blue.PNG\n");
    dir.write("quads.obj", quads("mtllib m.mtl\nusemtl painted\n", "usemtl red\n"));
    const Rendered run = render(dir, "", false);
    ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
    // Full blue shows that the texture takes the place of Kd: multiplied by 0.3, it would give
    // only about 77.
    EXPECT_EQ(run.left, kBlue);
    EXPECT_EQ(run.right, kRed);
    EXPECT_NE(run.result.stderrText.find(", 2 materials, 1 texture\n"), std::string::npos) << run.result.stderrText;

    // Without texture coordinates the texture has nothing to be mapped by.
    dir.write("quads.obj", "mtllib m.mtl\nusemtl painted\nv -30 -30 0\nv 30 -30 0\nv 30 30 0\nf 1 2 3\n");
    const Rendered flat = render(dir, "");
    const std::string warning =
        "WARNING: material painted has a texture, but this shape gives no texture coordinates to map it by; give its "
        "OBJ file texture coordinates (vt lines, and faces whose corners use them: v/vt)\n";
    // Only the start is compared, since the line about writing the picture follows. If the text is
    // shorter than the warning, substr returns what there is and the comparison fails without
    // throwing.
    EXPECT_EQ(flat.result.stderrText.substr(0, warning.size()), warning);
}

TEST(MeshMaterials, AMissingLibraryOrTextureIsOneWarningAndThePictureGoesOn) {
    // With the library missing, red and green are both undefined, yet one warning covers them and
    // both halves turn grey. A missing texture costs only the texture, so red keeps its Kd; an
    // undefined name costs only its own faces, so the right half is still green.
    const struct {
        const char* label;
        std::string library, head, warning;
        std::array<int, 3> left, right;
    } cases[] = {
        {"missing_library", kRedGreen, "mtllib none.mtl\nusemtl red\n",
         "WARNING: Mesh: ./quads.obj:1: material library ./none.mtl not read (No such file or directory); faces "
         "under its materials take the mesh's material\n",
         kGrey, kGrey},
        {"missing_texture", "newmtl red\nKd 1 0 0\nmap_Kd gone.png\nnewmtl green\nKd 0 1 0\n",
         "mtllib m.mtl\nusemtl red\n",
         "WARNING: Mesh: ./quads.obj:2: texture ./gone.png of material red (./m.mtl:1) not found; the material is "
         "used without it\n",
         kRed, kGreen},
        {"undefined_material", kRedGreen, "mtllib m.mtl\nusemtl blue\n",
         "WARNING: Mesh: ./quads.obj:2: material blue is not defined in the file's material libraries; its faces "
         "take the mesh's material\n",
         kGrey, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("m.mtl", c.library);
        dir.write("quads.obj", quads(c.head, "usemtl green\n"));
        const Rendered run = render(dir, "");
        ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
        EXPECT_EQ(run.result.stderrText.substr(0, c.warning.size()), c.warning);
        // The search starts at 1 to step over the expected warning, which the line above has
        // placed at 0; any hit is a second warning.
        EXPECT_EQ(run.result.stderrText.find("WARNING", 1), std::string::npos) << run.result.stderrText;
        EXPECT_EQ(run.left, c.left);
        EXPECT_EQ(run.right, c.right);
    }
}

}  // namespace
