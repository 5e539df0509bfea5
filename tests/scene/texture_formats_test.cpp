// Texture files of the kinds the image readers take, on a quad rendered by the
// real binary: the quad fills the picture and is lit head-on by a white
// directional light, so every pixel is the texture's colour at that place.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
