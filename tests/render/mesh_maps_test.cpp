// End to end: the maps of an OBJ file's materials in pictures the real
// program writes. A normal map turns the shading as vertex normals turned
// the same way do, in the frame of the face's texture coordinates; a
// cut-out map opens holes that camera and shadow rays pass through; a bump
// map shades as a scene material's does; a missing map is one warning and
// the picture goes on.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/png_testing.h"
#include "render/render_testing.h"
#include "support/capture.h"
#include "support/picture_hash.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

// The camera looks down -z at a quad filling the view, lit by a white sun
// from the upper right and from in front, no ambient light: each pixel is
// 255 times the cosine between its normal and the direction to the sun.
std::string scene(const std::string& meshFlags = "") {
    return "#version QRBKX417FALL2005\n"
           "#background 0 0 0\n"
           "#ambient 0 0 0\n"
           "#camera 0 0 5  0 0 -1  0 1 0  30\n"
           "#light_dir -- 1 1 1  -3 -1 -4\n"
           "#material -n grey -- 0 0 0  0.5 0.5 0.5  0 0 0  0 0 0  0 0 1\n"
           "#mesh -m grey" + meshFlags + " -f quad.obj --\n"
           "#rayfile_end\n";
}

// A quad in z = 0 under material "m" of m.mtl: corners at x, y = -30 and
// 30 with the texture coordinates uv (u v of each corner, from the lower
// left round to the upper left; none when empty) and the normal vn of every
// corner (none when empty).
std::string quad(const std::string& uv, const std::string& vn = "") {
    std::string text = "mtllib m.mtl\nusemtl m\nv -30 -30 0\nv 30 -30 0\nv 30 30 0\nv -30 30 0\n";
    const std::vector<std::string> values = words(uv);
    for (std::size_t k = 0; k + 1 < values.size(); k += 2) text += "vt " + values[k] + " " + values[k + 1] + "\n";
    if (!vn.empty()) text += "vn " + vn + "\n";
    text += "f";
    for (int k = 1; k <= 4; ++k) {
        text += " " + std::to_string(k);
        if (!vn.empty()) text += "/" + (uv.empty() ? std::string() : std::to_string(k)) + "/1";
        else if (!uv.empty()) text += "/" + std::to_string(k);
    }
    return text + "\n";
}

// A picture of one colour, the values in [0, 1], as a PNG file.
void writePicture(const TempDir& dir, const std::string& name, const std::array<double, 3>& value, int size = 2) {
    Image picture(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) picture.setPixel(x, y, value.data());
    CaptureStderr quiet;
    ASSERT_EQ(picture.save(dir.file(name).c_str()), 0);
}

struct Picture {
    RunResult result;
    std::vector<std::array<int, 3>> pixels;  // row by row from the top
};

// Renders s.ray (written from sceneText) at 16 x 8 with -Q and the flags.
Picture render(const TempDir& dir, const std::string& sceneText, const std::vector<std::string>& flags = {}) {
    dir.write("s.ray", sceneText);
    std::vector<std::string> args = {"-I", "-Q", "-s", "s.ray", "-d", "out.png", "-z", "16", "8"};
    args.insert(args.end(), flags.begin(), flags.end());
    Picture picture;
    picture.result = runQv(args, "", dir.path());
    CaptureStderr silent;
    const Image image(dir.file("out.png").c_str());
    if (!image.isValid()) return picture;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) picture.pixels.push_back(pixelBytes(image, x, y));
    return picture;
}

// The largest difference of a byte between two pictures of one size.
int largestDifference(const Picture& a, const Picture& b) {
    EXPECT_EQ(a.pixels.size(), b.pixels.size());
    int most = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a.pixels[i][c] - b.pixels[i][c]));
    return most;
}

TEST(MeshMaps, ANormalMapShadesAsVertexNormalsTurnedTheSameWay) {
    // The map's one texel leans the normal 0.6 along rising u (red 0.8).
    const std::array<double, 3> leaning{0.8, 0.5, 0.9};
    const struct {
        const char* label;
        std::string uv;        // of the mapped quad
        std::string expected;  // the vertex normal that shades the same
    } cases[] = {
        {"u_along_x", "0 0 1 0 1 1 0 1", "0.6 0 0.8"},
        {"u_along_y", "0 1 0 0 1 0 1 1", "0 0.6 0.8"},
        {"u_mirrored", "1 0 0 0 0 1 1 1", "-0.6 0 0.8"},
        {"u_along_x_v_mirrored", "0 1 1 1 1 0 0 0", "0.6 0 0.8"},
        // Coordinates that do not change give no frame: one made from the
        // normal alone stands for it, its tangent -x here.
        {"degenerate_uv", "0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5", "-0.6 0 0.8"},
    };
    for (const std::vector<std::string>& flags : {std::vector<std::string>{}, {"-p", "-r", "1"}}) {
        SCOPED_TRACE(flags.empty() ? "ray traced" : "path traced");
        TempDir dir;
        writePicture(dir, "lean.png", leaning);
        dir.write("quad.obj", quad("0 0 1 0 1 1 0 1"));
        dir.write("m.mtl", "newmtl m\nKd 1 1 1\n");
        const Picture flat = render(dir, scene(), flags);
        ASSERT_EQ(flat.result.status, 0) << flat.result.stderrText;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            dir.write("m.mtl", "newmtl m\nKd 1 1 1\n");
            dir.write("quad.obj", quad("0 0 1 0 1 1 0 1", c.expected));
            const Picture turned = render(dir, scene(), flags);
            dir.write("m.mtl", "newmtl m\nKd 1 1 1\nnorm lean.png\n");
            dir.write("quad.obj", quad(c.uv));
            const Picture mapped = render(dir, scene(), flags);
            ASSERT_EQ(mapped.result.status, 0) << mapped.result.stderrText;
            EXPECT_EQ(mapped.result.stderrText, "Writing PNG out.png\n");
            EXPECT_LE(largestDifference(mapped, turned), 1);
            EXPECT_GT(largestDifference(mapped, flat), 5);
        }
        // map_Kn is the same statement; a face without texture coordinates
        // keeps its normal.
        dir.write("m.mtl", "newmtl m\nKd 1 1 1\nmap_Kn lean.png\n");
        dir.write("quad.obj", quad("0 0 1 0 1 1 0 1"));
        const Picture other = render(dir, scene(), flags);
        dir.write("m.mtl", "newmtl m\nKd 1 1 1\nnorm lean.png\n");
        const Picture same = render(dir, scene(), flags);
        EXPECT_EQ(other.pixels, same.pixels);
        dir.write("quad.obj", quad(""));
        const Picture bare = render(dir, scene(), flags);
        EXPECT_EQ(bare.pixels, flat.pixels);
        EXPECT_EQ(bare.result.stderrText,
                  "WARNING: material m has a normal map, but this shape gives no texture coordinates to map it by; "
                  "give its OBJ file texture coordinates (vt lines, and faces whose corners use them: v/vt)\n"
                  "  --> s.ray:7:1\nWriting PNG out.png\n");
    }
}

// An 8 x 8 checker of 4 x 4 blocks, the upper left and lower right ones
// kept, as a cut-out map of each kind a file may give it in: the grey of a
// colour picture, the alpha of a white PNG or TGA picture.
void writeChecker(const TempDir& dir, const std::string& kind) {
    const auto kept = [](int x, int y) { return (x < 4) == (y < 4); };
    if (kind == "grey.png") {
        Image picture(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const double v = kept(x, y) ? 1.0 : 0.0;
                const double value[3] = {v, v, v};
                picture.setPixel(x, y, value);
            }
        CaptureStderr quiet;
        ASSERT_EQ(picture.save(dir.file(kind).c_str()), 0);
    } else if (kind == "alpha.png") {
        std::vector<std::vector<png_byte>> rows(8, std::vector<png_byte>(32, 255));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) rows[y][4 * x + 3] = kept(x, y) ? 255 : 0;
        const std::string bytes = pngtest::pngOfRows({"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false}, 8, 8, rows);
        ASSERT_FALSE(bytes.empty());
        dir.write(kind, bytes);
    } else {
        // Uncompressed true colour with 8 bits of alpha, the top row first.
        std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0x28};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) bytes += {'\xff', '\xff', '\xff', kept(x, y) ? '\xff' : '\0'};
        dir.write(kind, bytes);
    }
}

// A red quad filling the view, its texture coordinates 0 to 1 across it
// (each pixel of a 16 x 8 picture in one block of the checker), under the
// cut-out material "m"; with wall, a green quad behind it in the same file.
std::string cutQuad(bool wall) {
    std::string text = "mtllib m.mtl\nv -6 -3 0\nv 6 -3 0\nv 6 3 0\nv -6 3 0\n"
                       "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl m\nf 1/1 2/2 3/3 4/4\n";
    if (wall) text += "v -20 -20 -1\nv 20 -20 -1\nv 20 20 -1\nv -20 20 -1\nusemtl wall\nf 5 6 7 8\n";
    return text;
}

// The pixels of a 16 x 8 picture at the middles of the checker's blocks:
// upper left, upper right, lower left, lower right.
std::array<std::array<int, 3>, 4> blocks(const Picture& picture) {
    const auto at = [&](int x, int y) { return picture.pixels.at(std::size_t(y) * 16 + std::size_t(x)); };
    return {at(3, 1), at(12, 1), at(3, 6), at(12, 6)};
}

// The sun shines along the view; the background is blue.
std::string cutScene(const std::string& meshes) {
    return "#version QRBKX417FALL2005\n"
           "#background 0 0 1\n"
           "#ambient 0 0 0\n"
           "#camera 0 0 5  0 0 -1  0 1 0  30\n"
           "#light_dir -- 1 1 1  0 0 -1\n"
           "#material -n grey -- 0 0 0  0.5 0.5 0.5  0 0 0  0 0 0  0 0 1\n" +
           meshes + "#rayfile_end\n";
}

TEST(MeshMaps, ACutOutMapShowsWhatLiesBehindThroughItsHolesAndCastsAShadowWithHoles) {
    const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, black{0, 0, 0};
    const std::string quadMesh = "#mesh -m grey -f quad.obj --\n";
    const std::string wallMesh = "#mesh -m grey -f wall.obj --\n";
    const struct {
        const char* label;
        bool wall;  // in the quad's own file
        std::string meshes;
        std::array<std::array<int, 3>, 4> expected;
    } cases[] = {
        {"background", false, quadMesh, {red, blue, blue, red}},
        // The wall seen through the holes is lit: its shadow rays pass them.
        {"same_mesh", true, quadMesh, {red, green, green, red}},
        {"next_mesh", false, quadMesh + wallMesh, {red, green, green, red}},
        // The quad behind the camera, between the wall and the sun: its
        // shadow on the wall has the checker's holes.
        {"shadow", false, "#group_begin -- #translate 0 0 6\n" + quadMesh + "#group_end\n" + wallMesh,
         {black, green, green, black}},
    };
    for (const char* kind : {"grey.png", "alpha.png", "alpha.tga"}) {
      for (const std::vector<std::string>& flags : {std::vector<std::string>{}, {"-p", "-r", "1"}}) {
        SCOPED_TRACE(kind);
        SCOPED_TRACE(flags.empty() ? "ray traced" : "path traced");
        TempDir dir;
        writeChecker(dir, kind);
        dir.write("m.mtl", std::string("newmtl m\nKd 1 0 0\nmap_d ") + kind + "\nnewmtl wall\nKd 0 1 0\n");
        dir.write("wall.obj",
                  "mtllib m.mtl\nusemtl wall\nv -20 -20 -1\nv 20 -20 -1\nv 20 20 -1\nv -20 20 -1\nf 1 2 3 4\n");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            dir.write("quad.obj", cutQuad(c.wall));
            const Picture picture = render(dir, cutScene(c.meshes), flags);
            ASSERT_EQ(picture.result.status, 0) << picture.result.stderrText;
            EXPECT_EQ(picture.result.stderrText, "Writing PNG out.png\n");
            EXPECT_EQ(blocks(picture), c.expected);
        }
      }
    }
}

TEST(MeshMaps, AFileBumpMapShadesAsTheSameMapOfASceneMaterial) {
    TempDir dir;
    // Heights that rise across u: a slope the bump map tilts the normal by.
    Image heights(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const double v = x / 7.0;
            const double value[3] = {v, v, v};
            heights.setPixel(x, y, value);
        }
    {
        CaptureStderr quiet;
        ASSERT_EQ(heights.save(dir.file("h.png").c_str()), 0);
    }
    // The scene's own material with the map, on a file without materials,
    // its scale 2 on the mesh.
    std::string own = scene(" -u 2");
    own.replace(own.find("#mesh -m grey"), 13, "#material -n own -u h.png -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n#mesh -m own");
    std::string bare = quad("0 0 1 0 1 1 0 1");
    bare.erase(0, bare.find("v "));
    dir.write("plain.obj", bare);
    dir.write("m.mtl", "newmtl m\nKd 1 1 1\n");
    dir.write("quad.obj", quad("0 0 1 0 1 1 0 1"));
    const Picture flat = render(dir, scene(" -u 1"), {"-b"});
    ASSERT_EQ(flat.result.status, 0) << flat.result.stderrText;

    for (const char* statement : {"bump -bm 2", "map_bump -bm 2"}) {
        SCOPED_TRACE(statement);
        dir.write("quad.obj", bare);
        const Picture expected = render(dir, own, {"-b"});
        ASSERT_EQ(expected.result.status, 0) << expected.result.stderrText;
        EXPECT_GT(largestDifference(expected, flat), 5);

        // The file's material with the map, -bm 2 times the mesh's scale 1.
        dir.write("quad.obj", quad("0 0 1 0 1 1 0 1"));
        dir.write("m.mtl", std::string("newmtl m\nKd 1 1 1\n") + statement + " h.png\n");
        const Picture bumped = render(dir, scene(" -u 1"), {"-b"});
        ASSERT_EQ(bumped.result.status, 0) << bumped.result.stderrText;
        EXPECT_EQ(bumped.result.stderrText, "Writing PNG out.png\n");
        EXPECT_EQ(bumped.pixels, expected.pixels);
        // Bump maps are used only under -b, and on a mesh with -u.
        EXPECT_EQ(render(dir, scene(" -u 1")).pixels, flat.pixels);
        EXPECT_EQ(render(dir, scene(), {"-b"}).pixels, flat.pixels);
    }
}

TEST(MeshMaps, AMissingMapIsOneWarningAndThePictureGoesOn) {
    TempDir dir;
    dir.write("quad.obj", quad("0 0 1 0 1 1 0 1"));
    dir.write("m.mtl", "newmtl m\nKd 1 0 0\n");
    const Picture plain = render(dir, scene());
    ASSERT_EQ(plain.result.status, 0) << plain.result.stderrText;
    const struct {
        const char* statement;
        const char* what;
    } cases[] = {
        {"norm", "normal map"},
        {"map_Kn", "normal map"},
        {"map_d", "cut-out map"},
        {"bump", "bump map"},
        {"map_bump", "bump map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        dir.write("m.mtl", std::string("newmtl m\nKd 1 0 0\n") + c.statement + " maps\\gone.png\n");
        const Picture run = render(dir, scene());
        ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
        const std::string warning = std::string("WARNING: Mesh: ./quad.obj:2: ") + c.what +
                                    " ./maps/gone.png of material m (./m.mtl:1) not found; the material is used "
                                    "without it\n";
        EXPECT_EQ(run.result.stderrText.substr(0, warning.size()), warning);
        EXPECT_EQ(run.result.stderrText.find("WARNING", 1), std::string::npos) << run.result.stderrText;
        EXPECT_EQ(run.pixels, plain.pixels);
    }

    // A map's option that is not applied is told once per library.
    writeChecker(dir, "grey.png");
    dir.write("m.mtl", "newmtl m\nKd 1 0 0\nmap_d -imfchan m grey.png\nnewmtl other\nmap_d -o 1 grey.png\n");
    const Picture optioned = render(dir, scene());
    const std::string warning =
        "WARNING: Mesh: ./m.mtl:3: option -imfchan of map_d of material m is not used; the map is read without it\n";
    EXPECT_EQ(optioned.result.stderrText.substr(0, warning.size()), warning);
    EXPECT_EQ(optioned.result.stderrText.find("WARNING", 1), std::string::npos) << optioned.result.stderrText;
}

TEST(MeshMaps, TheSummaryCountsEveryMapLoaded) {
    TempDir dir;
    writePicture(dir, "lean.png", {0.8, 0.5, 0.9});
    writeChecker(dir, "grey.png");
    dir.write("quad.obj", quad("0 0 1 0 1 1 0 1"));
    dir.write("m.mtl", "newmtl m\nmap_Kd lean.png\nnorm lean.png\nmap_d grey.png\nbump grey.png\nmap_Kn gone.png\n");
    const HalvesRun run = renderHalves(dir, scene(), false);
    ASSERT_EQ(run.result.status, 0) << run.result.stderrText;
    // The later normal map replaced the first and was not found.
    EXPECT_NE(run.result.stderrText.find("normal map ./gone.png of material m"), std::string::npos);
    EXPECT_NE(run.result.stderrText.find("from (-30, -30, 0) to (30, 30, 0), 1 material, 3 textures\n"),
              std::string::npos)
        << run.result.stderrText;
}

}  // namespace
