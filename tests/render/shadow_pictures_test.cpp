// The real qv binary renders scenes whose shadows come from lights with a
// size into the bytes they had before shadow rays stopped at their first
// blocker: a table of scene and flags against the FNV-1a hash of the
// written BMP file, on one thread and on four. In process, the same scenes
// render the same pixels with and without the per-thread record of each
// light's last blocker, and with and without the groups' early answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/raytrace.h"
#include "render/render_testing.h"
#include "render/visibility.h"
#include "scene/bvh.h"
#include "scene/ray_file.h"
#include "support/picture_hash.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

struct ShadowPicture {
    const char* scene;  // from the source tree
    const char* flags;  // separated by single blanks
    std::uint64_t hash;
};

const ShadowPicture kPictures[] = {
    {"scenes/soft.ray", "-h 16", 0xa2d45c76668bceaaULL},
    {"scenes/soft.ray", "-j 3 -h 9 -a 0.05", 0x26c484dd89fae576ULL},
    {"scenes/soft.ray", "-j 2 -h 6 -r 2", 0xab9e7a35bc95766bULL},
    {"bench/scenes/three_spheres.ray", "-h 25", 0x8c6b7dfc2bb6d432ULL},
    {"scenes/macros.ray", "-h 9", 0x44b001d421c45f7cULL},
    {"scenes/meshes.ray", "-h 9", 0xfb540648dfb58222ULL},
    {"scenes/shapes.ray", "-h 9 -r 2", 0x604e5372871b820dULL},
    {"scenes/directional.ray", "-h 16", 0xdec4e96d4c6f76e8ULL},
    {"scenes/spot.ray", "-h 16 -a 0.02", 0xeaf6d7bf4b2ad6bdULL},
};

TEST(ShadowPictures, SoftShadowsKeepTheirBytes) {
    TempDir dir;
    const std::string out = dir.file("out.bmp");
    for (const ShadowPicture& p : kPictures) {
        for (const char* threads : {"1", "4"}) {
            std::filesystem::remove(out);
            std::vector<std::string> args = {"-I", "-Q", "-s", std::string(QV_SOURCE_DIR) + "/" + p.scene,
                                             "-d", out, "-z", "120", "90", "-t", threads};
            for (const std::string& flag : words(p.flags)) args.push_back(flag);
            const RunResult run = runQv(args);
            EXPECT_EQ(run.status, 0) << p.scene << " " << p.flags << "\n" << run.stderrText;
            EXPECT_EQ(fnv1a(readFileBytes(out)), p.hash) << p.scene << " " << p.flags << " -t " << threads;
        }
    }
}

class ShadowShortcutsRender : public RenderTest {
protected:
    void TearDown() override {
        Visibility::setBlockerCache(true);
        setShadowShortcuts(true);
    }
};

TEST_F(ShadowShortcutsRender, CacheAndEarlyAnswersChangeNoPixel) {
    for (const char* name : {"scenes/soft.ray", "scenes/macros.ray", "bench/scenes/three_spheres.ray"}) {
        SCOPED_TRACE(name);
        const SceneRead read = readSceneFile(std::string(QV_SOURCE_DIR) + "/" + name);
        ASSERT_FALSE(read.failed);
        renderOptions->shadowRays = 16;
        renderOptions->threads = 4;
        auto render = [&](bool cache, bool shortcuts, Image& image) {
            Visibility::setBlockerCache(cache);
            setShadowShortcuts(shortcuts);
            raytrace(*read.scene, image);
        };
        Image plain(96, 72);
        render(false, false, plain);
        for (const bool cache : {false, true})
            for (const bool shortcuts : {false, true}) {
                Image image(96, 72);
                render(cache, shortcuts, image);
                int differing = 0;
                for (int y = 0; y < 72; ++y)
                    for (int x = 0; x < 96; ++x)
                        if (pixelBytes(image, x, y) != pixelBytes(plain, x, y)) ++differing;
                EXPECT_EQ(differing, 0) << "cache " << cache << ", early answers " << shortcuts;
            }
    }
}

}  // namespace
