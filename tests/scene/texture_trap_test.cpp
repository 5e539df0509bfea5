// A material with a texture on a shape that gives no texture coordinates:
// one warning per such shape, with its place and what to add, through the
// real binary; shapes that give coordinates, and materials without a
// texture, are quiet, and the run's status stays 0.
#include <gtest/gtest.h>

#include <string>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const std::string kWarning =
    "WARNING: material wood has a texture, but this shape gives no texture coordinates to map it by; ";
const std::string kAddT = "add -t to its flags";

TEST(TextureTrap, OneWarningPerShapeWithoutTextureCoordinates) {
    const struct {
        const char* label;
        std::string shape;     // the line after the materials
        std::string expected;  // standard error before "Writing BMP"
    } cases[] = {
        {"sphere_without_t", "#sphere -m wood -- 0 0 0 1", kWarning + kAddT + "\n  --> s.ray:4:1\n"},
        {"sphere_with_t", "#sphere -m wood -t -- 0 0 0 1", ""},
        {"sphere_with_bump_scale", "#sphere -m wood -u 0.5 -- 0 0 0 1", ""},
        {"sphere_plain_material", "#sphere -m plain -- 0 0 0 1", ""},
        {"box_without_t", "#box -m wood -- 0 0 0  1 1 1", kWarning + kAddT + "\n  --> s.ray:4:1\n"},
        {"cylinder_without_t", "#cylinder -m wood -c -- 0 0 0  1 1", kWarning + kAddT + "\n  --> s.ray:4:1\n"},
        {"cone_without_t", "#cone -m wood -- 0 0 0  1 1", kWarning + kAddT + "\n  --> s.ray:4:1\n"},
        {"torus_without_t", "#torus -m wood -- 0 0 0  1 0.2", kWarning + kAddT + "\n  --> s.ray:4:1\n"},
        {"triangle_without_t", "#triangle -m wood -- 0 0 0  1 0 0  0 1 0",
         kWarning + "add -t to its flags and a texture coordinate (u v) after each vertex\n  --> s.ray:4:1\n"},
        {"triangle_with_t", "#triangle -m wood -t -- 0 0 0  0 0  1 0 0  1 0  0 1 0  0 1", ""},
        {"mesh_without_vt", "#mesh -m wood -t -f flat.obj --",
         kWarning + "give its OBJ file texture coordinates (vt lines, and faces whose corners use them: v/vt)\n"
                    "  --> s.ray:4:1\n"},
        {"mesh_with_vt", "#mesh -m wood -t -f mapped.obj --", ""},
        // Each shape is told about, in a group too, and a macro body's
        // shape once however often it is placed.
        {"two_in_a_group", "#group_begin --\n#sphere -m wood -- 0 0 0 1\n#sphere -m wood -- 2 0 0 1\n#group_end",
         kWarning + kAddT + "\n  --> s.ray:5:1\n" + kWarning + kAddT + "\n  --> s.ray:6:1\n"},
        {"macro_placed_twice",
         "#macro_begin -n m --\n#sphere -m wood -- 0 0 0 1\n#macro_end\n#macro_instance m\n#macro_instance m",
         kWarning + kAddT + "\n  --> s.ray:5:1\n"},
        // The material may come after the shape: the link step tells.
        {"material_later", "#sphere -m late -- 0 0 0 1\n#material -n late -t wood.png -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1",
         "WARNING: material late has a texture, but this shape gives no texture coordinates to map it by; " + kAddT +
             "\n  --> s.ray:4:1\n"},
        {"in_an_included_scene_placed_twice",
         "#rayfile_include -n part -f part.ray --\n#rayfile_instance part\n#rayfile_instance part",
         kWarning + kAddT + "\n  --> ./part.ray:4:1\n  included from s.ray:4:1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // A 2 x 2 texture: PNG signature and all, made by the program itself.
        const RunResult texture = runQv({"-I", "-Q", "-s", dir.write("t.ray", "#version QRBKX417FALL2005\n#rayfile_end\n"),
                                         "-d", dir.file("wood.png"), "-z", "2", "2"});
        ASSERT_EQ(texture.status, 0) << texture.stderrText;
        dir.write("flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        dir.write("mapped.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n");
        const std::string materials =
            "#material -n wood -t wood.png -- 0.2 0.2 0.2  1 1 1  0 0 0  0 0 0  0 0 1\n"
            "#material -n plain -- 0.2 0.2 0.2  1 1 1  0 0 0  0 0 0  0 0 1\n";
        dir.write("part.ray", "#version QRBKX417FALL2005\n" + materials + "#sphere -m wood -- 0 0 0 1\n#rayfile_end\n");
        dir.write("s.ray", "#version QRBKX417FALL2005\n" + materials + c.shape + "\n#rayfile_end\n");
        const RunResult run = runQv({"-I", "-Q", "-s", "s.ray", "-d", "out.bmp", "-z", "8", "8"}, "", dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.stderrText, c.expected + "Writing BMP out.bmp\n");
    }
}

}  // namespace
