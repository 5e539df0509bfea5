// Texture files of the kinds the image readers take, on a quad rendered by the
// real binary: the quad fills the picture and is lit head-on by a white
// directional light, so every pixel is the texture's colour at that place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

void put(std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

struct Rgb {
    int r, g, b;
};

// An 8-bit BMP file, one row of the given palette indices.
std::string eightBitBmp(const std::vector<Rgb>& palette, const std::vector<int>& indices) {
    std::string rows;
    for (const int i : indices) rows.push_back(static_cast<char>(i));
    while (rows.size() % 4 != 0) rows.push_back(0);
    const std::uint32_t offset = 14 + 40 + 4 * static_cast<std::uint32_t>(palette.size());
    std::string file = "BM";
    put(file, offset + static_cast<std::uint32_t>(rows.size()), 4);
    put(file, 0, 4);
    put(file, offset, 4);
    put(file, 40, 4);
    put(file, static_cast<std::uint32_t>(indices.size()), 4);
    put(file, 1, 4);
    put(file, 1, 2);
    put(file, 8, 2);
    put(file, 0, 4);
    put(file, static_cast<std::uint32_t>(rows.size()), 4);
    put(file, 2835, 4);
    put(file, 2835, 4);
    put(file, static_cast<std::uint32_t>(palette.size()), 4);
    put(file, 0, 4);
    for (const Rgb& c : palette) file += std::string{char(c.b), char(c.g), char(c.r), 0};
    return file + rows;
}

// A 24-bit BMP file of one pixel.
std::string onePixelBmp(const Rgb& c) {
    std::string file = "BM";
    put(file, 58, 4);
    put(file, 0, 4);
    put(file, 54, 4);
    put(file, 40, 4);
    put(file, 1, 4);
    put(file, 1, 4);
    put(file, 1, 2);
    put(file, 24, 2);
    for (int i = 0; i < 6; ++i) put(file, 0, 4);
    return file + std::string{char(c.b), char(c.g), char(c.r), 0};
}

// A 24-bit BMP file; pixels[y][x], the top row first.
std::string colourBmp(const std::vector<std::vector<Rgb>>& pixels) {
    const auto height = static_cast<std::uint32_t>(pixels.size());
    const auto width = static_cast<std::uint32_t>(pixels[0].size());
    std::string rows;
    for (std::uint32_t r = height; r-- > 0;) {
        for (const Rgb& c : pixels[r]) rows += std::string{char(c.b), char(c.g), char(c.r)};
        while (rows.size() % 4 != 0) rows.push_back(0);
    }
    std::string file = "BM";
    put(file, 54 + static_cast<std::uint32_t>(rows.size()), 4);
    put(file, 0, 4);
    put(file, 54, 4);
    put(file, 40, 4);
    put(file, width, 4);
    put(file, height, 4);
    put(file, 1, 2);
    put(file, 24, 2);
    for (int i = 0; i < 6; ++i) put(file, 0, 4);
    return file + rows;
}

// The scene: the shapes' material has the texture (or the bump map) named.
std::string scene(const std::string& materialFlags, const std::string& light, const std::string& shapes) {
    return "#version QRBKX417FALL2005\n#camera 0 0 5  0 0 -1  0 1 0  30\n"
           "#light_dir -- 1 1 1  " + light + "\n"
           "#material -n m " +
           materialFlags +
           " -- 0 0 0  1 1 1  0 0 0  0 0 0  0 0 1\n" +
           shapes + "#rayfile_end\n";
}

const std::string kQuad =
    "#triangle -m m -t -- -3 -3 0  0 0   3 -3 0  1 0   3 3 0  1 1\n"
    "#triangle -m m -t -- -3 -3 0  0 0   3 3 0  1 1   -3 3 0  0 1\n";

struct Rendered {
    RunResult run;
    std::string bytes;  // the picture file
};

// The quad, lit head-on, unless shapes and light are given.
Rendered render(const TempDir& dir, const std::string& materialFlags, std::vector<std::string> extra = {},
                const std::string& light = "0 0 -1", const std::string& shapes = kQuad) {
    dir.write("s.ray", scene(materialFlags, light, shapes));
    std::vector<std::string> args = {"-I", "-Q", "-s", "s.ray", "-d", "out.bmp", "-z", "4", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    Rendered r;
    r.run = runQv(args, "", dir.path());
    r.bytes = readFileBytes(dir.file("out.bmp"));
    return r;
}

// A one-pixel TGA file, uncompressed or as one run.
std::string onePixelTga(const Rgb& c, bool runLength) {
    std::string file{0, 0, char(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0};
    if (runLength) file.push_back(char(0x80));
    return file + std::string{char(c.b), char(c.g), char(c.r)};
}

TEST(TextureFormats, TexturesGiveTheirColours) {
    const struct {
        const char* label;
        std::string file;
        Rgb expected;
    } cases[] = {
        {"bmp_colour_palette", eightBitBmp({{0, 0, 0}, {200, 40, 90}}, {1}), {200, 40, 90}},
        {"bmp_grey_palette", eightBitBmp({{0, 0, 0}, {77, 77, 77}}, {1}), {77, 77, 77}},
        {"tga", onePixelTga({30, 140, 220}, false), {30, 140, 220}},
        {"tga_run_length", onePixelTga({250, 5, 60}, true), {250, 5, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("tex.img", c.file);
        const Rendered r = render(dir, "-t tex.img");
        ASSERT_EQ(r.run.status, 0) << r.run.stderrText;
        EXPECT_EQ(r.run.stderrText, "Writing BMP out.bmp\n");
        Image out(dir.file("out.bmp").c_str());
        ASSERT_TRUE(out.isValid());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(out.getPixel(x, y), (Image::Pixel{c.expected.r / 255.0, c.expected.g / 255.0,
                                                            c.expected.b / 255.0, 0}))
                    << x << "," << y;
        // The same colour from a 24-bit BMP file gives the same bytes.
        TempDir same;
        same.write("tex.img", onePixelBmp(c.expected));
        EXPECT_EQ(render(same, "-t tex.img").bytes, r.bytes);
    }
}

TEST(TextureFormats, ACutTgaIsRefusedNamingTheFileAndTheMaterial) {
    TempDir dir;
    const std::string whole = onePixelTga({1, 2, 3}, false);
    dir.write("cut.tga", whole.substr(0, whole.size() - 1));
    const Rendered r = render(dir, "-t cut.tga");
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.stderrText,
              "Cannot read the TGA file: the file ends before its 1 x 1 pixels do\n"
              "     : image file ./cut.tga not read (the formats read are PNG, JPEG, BMP, TGA and Radiance HDR)\n"
              "WARNING: Unable to load texture for material: m\n  --> s.ray:4:62\nWriting BMP out.bmp\n");
}

TEST(TextureFormats, ColourPaletteBumpMapKeepsItsRedHeightsAndSaysSo) {
    // Heights rise and fall along the row; the colour palette's red is the
    // grey one's value, so both give the same normals. The light comes at a
    // slant onto a bump-mapped sphere, so turned normals change the shading.
    const std::vector<int> indices = {0, 3, 1, 2};
    const std::string slant = "0.6 0 -0.8";
    const std::string sphere = "#sphere -m m -u 1 -- 0 0 0 2\n";
    TempDir colour;
    colour.write("bump.bmp", eightBitBmp({{0, 9, 9}, {80, 0, 200}, {160, 30, 0}, {240, 1, 2}}, indices));
    const Rendered c = render(colour, "-u bump.bmp", {"-b"}, slant, sphere);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.run.stderrText,
              "WARNING: Bump map ./bump.bmp has a colour palette; its heights are taken from the red of each entry "
              "for material: m\n  --> s.ray:4:63\nWriting BMP out.bmp\n");
    TempDir grey;
    grey.write("bump.bmp", eightBitBmp({{0, 0, 0}, {80, 80, 80}, {160, 160, 160}, {240, 240, 240}}, indices));
    const Rendered g = render(grey, "-u bump.bmp", {"-b"}, slant, sphere);
    EXPECT_EQ(g.run.stderrText, "Writing BMP out.bmp\n");
    EXPECT_EQ(c.bytes, g.bytes);
    // The heights do turn the normal: a flat quad gives other bytes.
    TempDir flat;
    EXPECT_NE(render(flat, "", {"-b"}, slant, sphere).bytes, g.bytes);
}

// The largest difference between two BMP files' bytes of the same length.
int largestDifference(const std::string& a, const std::string& b) {
    EXPECT_EQ(a.size(), b.size());
    int most = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        most = std::max(most, std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]))));
    return most;
}

// The quad with the given texture coordinates at its corners, from the
// lower left counter-clockwise.
std::string quadWithCorners(const std::string& corners) {
    std::istringstream in(corners);
    std::string uv[4];
    for (std::string& c : uv) {
        std::string u, v;
        in >> u >> v;
        c = u + " " + v;
    }
    return "#triangle -m m -t -- -3 -3 0  " + uv[0] + "   3 -3 0  " + uv[1] + "   3 3 0  " + uv[2] + "\n" +
           "#triangle -m m -t -- -3 -3 0  " + uv[0] + "   3 3 0  " + uv[2] + "   -3 3 0  " + uv[3] + "\n";
}

TEST(TextureFormats, ATextureTransformActsAsTheShapesCoordinatesTransformed) {
    const Rgb r{250, 10, 10}, g{10, 250, 10}, b{10, 10, 250}, y{240, 240, 0};
    const std::string four = colourBmp({{r, g}, {b, y}});
    const std::vector<std::string> size = {"-z", "16", "16"};
    const struct {
        const char* label;
        std::string flags;    // the material's texture transform
        std::string corners;  // the quad's coordinates transformed the same way
    } cases[] = {
        {"scaled", "-su 2 -sv 3", "0 0  2 0  2 3  0 3"},
        {"moved", "-ou 0.5 -ov 0.25", "0.5 0.25  1.5 0.25  1.5 1.25  0.5 1.25"},
        {"turned_a_quarter", "-tr 90", "0 0  0 1  -1 1  -1 0"},
        {"scaled_then_turned_then_moved", "-su 2 -tr 90 -ou 0.5", "0.5 0  0.5 2  -0.5 2  -0.5 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir transformed;
        transformed.write("tex.bmp", four);
        const Rendered t = render(transformed, "-t tex.bmp " + c.flags, size);
        ASSERT_EQ(t.run.status, 0) << t.run.stderrText;
        TempDir moved;
        moved.write("tex.bmp", four);
        const Rendered m = render(moved, "-t tex.bmp", size, "0 0 -1", quadWithCorners(c.corners));
        // The same up to the rounding of the two ways of getting there.
        EXPECT_LE(largestDifference(t.bytes, m.bytes), 1);
        // And the transform does change the picture.
        EXPECT_GT(largestDifference(render(moved, "-t tex.bmp", size).bytes, t.bytes), 100);
    }
}

TEST(TextureFormats, AScaledCheckerRepeats) {
    // The quad fills the view exactly: pixel centres fall at u = (i + 0.5) / 16.
    const Rgb k{0, 0, 0}, w{255, 255, 255};
    TempDir dir;
    dir.write("checker.bmp", colourBmp({{k, w}, {w, k}}));
    const double half = 5 * std::tan(std::acos(-1.0) / 6);
    std::ostringstream quad;
    quad.precision(17);
    quad << "#triangle -m m -t -- " << -half << " " << -half << " 0  0 0  " << half << " " << -half << " 0  1 0  "
         << half << " " << half << " 0  1 1\n"
         << "#triangle -m m -t -- " << -half << " " << -half << " 0  0 0  " << half << " " << half << " 0  1 1  "
         << -half << " " << half << " 0  0 1\n";
    const Rendered r = render(dir, "-t checker.bmp -su 4", {"-z", "16", "16"}, "0 0 -1", quad.str());
    ASSERT_EQ(r.run.status, 0) << r.run.stderrText;
    Image out(dir.file("out.bmp").c_str());
    ASSERT_TRUE(out.isValid());
    // Four repeats across: a period of four pixels, and half of one turns
    // black to white.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x + 4 < 16; ++x) {
            EXPECT_NEAR(out.getPixel(x, y)[0], out.getPixel(x + 4, y)[0], 1.5 / 255) << x << "," << y;
            if (x % 4 == 1) {
                EXPECT_NEAR(out.getPixel(x, y)[0] + out.getPixel(x + 2, y)[0], 1.0, 1.5 / 255) << x << "," << y;
            }
        }
}

TEST(TextureFormats, BumpMapsOnMeshes) {
    // Heights that rise and fall along u, lit at a slant, on a square mesh.
    const std::string bump = eightBitBmp({{0, 0, 0}, {255, 255, 255}}, {0, 1, 0, 1});
    const std::string mapped = "v -3 -3 0\nv 3 -3 0\nv 3 3 0\nv -3 3 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                               "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
    const std::string bare = "v -3 -3 0\nv 3 -3 0\nv 3 3 0\nv -3 3 0\nf 1 2 3\nf 1 3 4\n";
    const std::string slant = "0.6 0 -0.8";
    const std::string kNoCoordinates =
        "WARNING: material m has a bump map, but this shape gives no texture coordinates to map it by; give its OBJ "
        "file texture coordinates (vt lines, and faces whose corners use them: v/vt)\n  --> s.ray:5:1\n";
    const struct {
        const char* label;
        std::string obj;
        std::string mesh;      // the directive
        bool bumped;           // the picture differs from the flat one
        std::string messages;  // before "Writing BMP"
    } cases[] = {
        {"with_coordinates", mapped, "#mesh -m m -u 1 -f m.obj --\n", true, ""},
        {"without_a_bump_scale", mapped, "#mesh -m m -f m.obj --\n", false, ""},
        {"without_coordinates", bare, "#mesh -m m -u 1 -f m.obj --\n", false, kNoCoordinates},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("bump.bmp", bump);
        dir.write("m.obj", c.obj);
        const Rendered r = render(dir, "-u bump.bmp", {"-b", "-z", "16", "16"}, slant, c.mesh);
        ASSERT_EQ(r.run.status, 0) << r.run.stderrText;
        EXPECT_EQ(r.run.stderrText, c.messages + "Writing BMP out.bmp\n");
        TempDir flat;
        flat.write("m.obj", c.obj);
        const Rendered f = render(flat, "", {"-b", "-z", "16", "16"}, slant, c.mesh);
        EXPECT_EQ(r.bytes != f.bytes, c.bumped);
        // Without -b the bump map is not used.
        EXPECT_EQ(render(dir, "-u bump.bmp", {"-z", "16", "16"}, slant, c.mesh).bytes, f.bytes);
    }
}

}  // namespace
