// End to end: the maps of an OBJ file's materials in pictures the real
// program writes. A normal map turns the shading as vertex normals turned
// the same way do, in the frame of the face's texture coordinates; a
// missing map is one warning and the picture goes on.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image.h"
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

}  // namespace
