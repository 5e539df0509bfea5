// The preview of a scene with every kind of node, light and material,
// pinned to the bytes of the window: lit and unlit, textured (a file's own
// texture on a mesh, a turned texture on a box) and not, transparent in two
// passes and in one, with and without the groups' transforms and back faces,
// and after File > Reload has read the scene again (its textures and display
// lists made anew). A change in how any node is drawn changes a hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/picture_hash.h"
#include "viewer/window_testing.h"

namespace {

const char* const kScene =
    "#version QRBKX417FALL2005\n"
    "#background 0.1 0.1 0.2\n"
    "#camera 0 0 16  0 0 -1  0 1 0  30\n"
    "#ambient 0.7 0.7 0.7\n"
    "#light_point -- 1 0.9 0.8  -6 6 10  1 0.01 0\n"
    "#light_spot -- 0.6 0.6 0.9  6 6 10  -0.4 -0.4 -1  1 0 0  40 0.5\n"
    "#light_dir -- 0.3 0.3 0.3  0 -1 -1\n"
    "#material -n red -- 0.6 0 0  0.8 0.1 0.1  0.5 0.5 0.5  0 0 0  0.6 0 1\n"
    "#material -n green -- 0 0.6 0  0.1 0.7 0.1  0.2 0.2 0.2  0 0 0  0.3 0 1\n"
    "#material -n glass -- 0 0.2 0.6  0.2 0.3 0.8  0.5 0.5 0.5  0 0 0  0.9 0.5 1.5\n"
    "#material -n glow -- 0 0 0  0 0 0  0 0 0  0.9 0.5 0.1  0 0 1\n"
    "#material -n checks -t checks.bmp -- 0.6 0.6 0.6  0.9 0.9 0.9  0.1 0.1 0.1  0 0 0  0.2 0 1\n"
    "#material -n turned -t checks.bmp -su 2 -sv 3 -ou 0.25 -tr 30 -- 0.6 0.6 0.6  0.9 0.9 0.9  0 0 0  0 0 0  0.2 0 1\n"
    "#sphere -m checks -t -- -4.5 3 0  1.2\n"
    "#triangle -m checks -t -- -1.5 1.5 0  0 0  1.5 1.5 0  1 0  0 4 0  0.5 1\n"
    "#box -m turned -t -- 4.5 3 0  2 2 2\n"
    "#cylinder -m red -c -- -4.5 -1 -1  1.2 2\n"
    "#cone -m green -c -t -- 0 -1 -1  1.4 2\n"
    "#group_begin -- #translate 4.5 -1 0 #rotate 40 1 0 0\n"
    "  #torus -m checks -t -- 0 0 0  1.2 0.45\n"
    "#group_end\n"
    "#macro_begin -n pair -- #sphere -m glass -- 0 0 1  0.8 #box -m glow -- 1.2 0 0  0.6 0.6 0.6 #macro_end\n"
    "#group_begin -- #translate -4 -4.5 0 #scale 1.2 1 1\n"
    "  #macro_instance pair\n"
    "#group_end\n"
    "#rayfile_include -n part -f part.ray --\n"
    "#group_begin -- #translate 0 -4.5 0\n"
    "  #rayfile_instance part\n"
    "#group_end\n"
    "#group_begin -- #translate 4 -5 0 #rotate 30 0 1 0\n"
    "  #mesh -m red -f duo.obj --\n"
    "#group_end\n"
    "#plane -m checks -t -- 0 0 -4  0 0.2 1\n"
    "#rayfile_end\n";

// The included scene: a cone of its own material.
const char* const kPart =
    "#version QRBKX417FALL2005\n"
    "#material -n gold -- 0.6 0.45 0  0.8 0.6 0.1  0.6 0.6 0.4  0 0 0  0.8 0 1\n"
    "#cone -m gold -- 0 0 0  0.9 1.5\n"
    "#rayfile_end\n";

// Two squares, one in a material with the texture and one in the -m
// material (faces before any usemtl), the first with texture coordinates.
const char* const kDuoObj =
    "mtllib duo.mtl\n"
    "v -1 -1 0\nv 0 -1 0\nv 0 0 0\nv -1 0 0\nv 0 0 0.2\nv 1 0 0.2\nv 1 1 0.2\nv 0 1 0.2\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 5 6 7 8\n"
    "usemtl painted\nf 1/1 2/2 3/3 4/4\n";
const char* const kDuoMtl = "newmtl painted\nKa 0.1 0.1 0.1\nKd 0.9 0.9 0.9\nmap_Kd checks.bmp\n";

// An 8 x 8 picture of four coloured quarters with a white diagonal.
void writeChecks(const std::string& path) {
    Image image(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const double quarter[4][3] = {{1, 0.2, 0.2}, {0.2, 1, 0.2}, {0.2, 0.2, 1}, {1, 1, 0.2}};
            const double white[3] = {1, 1, 1};
            image.setPixel(x, y, x == y ? white : quarter[(x / 4) + 2 * (y / 4)]);
        }
    ASSERT_EQ(image.save(path.c_str()), 0);
}

std::uint64_t hashOf(const Screenshot& shot) {
    return fnv1a(std::string(shot.rgb.begin(), shot.rgb.end()));
}

// Menu rows: the main menu's, then the entries of File and Options.
constexpr int kFile = 0, kOptions = 2;
constexpr int kReload = 1;
constexpr int kLighting = 0, kTransforms = 1, kTextures = 2, kTransparency = 4, kBackfaceCulling = 5;

struct MenuEntry {
    int menu;
    int entry;
};

struct PreviewCase {
    const char* label;
    std::vector<MenuEntry> entries;  // chosen in turn
    std::uint64_t hash;              // of the 300 x 300 window's RGB bytes
};

constexpr std::uint64_t kAsStarted = 0x3c3b4f802cf54a56ULL;

using PreviewPicturesWindowTest = WindowTest;

TEST_F(PreviewPicturesWindowTest, EveryNodeLightAndMaterialDrawsAsBefore) {
    writeChecks(dir_.file("checks.bmp"));
    dir_.write("part.ray", kPart);
    dir_.write("duo.obj", kDuoObj);
    dir_.write("duo.mtl", kDuoMtl);
    const std::string scene = dir_.write("all.ray", kScene);

    const PreviewCase cases[] = {
        {"as started", {}, kAsStarted},
        {"unlit and opaque", {{kOptions, kLighting}, {kOptions, kTransparency}}, 0xad184ec752bf2aa6ULL},
        {"untextured", {{kOptions, kTextures}}, 0x20e9beb3e5282c29ULL},
        {"without transforms", {{kOptions, kTransforms}}, 0x7b1fe856027aff6fULL},
        {"opaque, back faces culled", {{kOptions, kTransparency}, {kOptions, kBackfaceCulling}}, 0x276a252a8afb9c09ULL},
        {"reloaded", {{kFile, kReload}, {kFile, kReload}}, kAsStarted},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto qv = startQv({"-s", scene});
        ASSERT_TRUE(qv->waitForSize(300, 300)) << qv->errorText();
        ASSERT_TRUE(qv->moveToOrigin());
        for (const MenuEntry& chosen : c.entries) {
            const int done = qv->countText("done!");
            ASSERT_TRUE(qv->chooseMenuEntry(chosen.menu, chosen.entry)) << qv->errorText();
            ASSERT_TRUE(qv->waitForText("done!", done + 1)) << qv->errorText();
        }
        // The window is drawn again once the menu has closed over it.
        const Screenshot shot = waitForPicture(*qv, [&](const Screenshot& s) {
            return s.width == 300 && s.height == 300 && hashOf(s) == c.hash;
        });
        EXPECT_EQ(hashOf(shot), c.hash) << std::hex << "0x" << hashOf(shot);
        EXPECT_EQ(qv->errorText().find("ERROR"), std::string::npos) << qv->errorText();
        EXPECT_EQ(qv->errorText().find("WARNING"), std::string::npos) << qv->errorText();
    }
}

}  // namespace
