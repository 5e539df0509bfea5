// The real qv binary with -j and -h: the default counts leave every example
// scene's picture byte for byte as without the flags, sampled pictures come
// out the same every run, and a bad light size costs nothing of the scene but its message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "image/image.h"
#include "render/raytrace.h"
#include "scene/scene_reading.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Renders scene at a small size with the extra flags; the picture's bytes.
std::string renderScene(const TempDir& dir, const std::string& scene, const std::vector<std::string>& flags) {
    const std::string out = dir.file("out.bmp");
    std::filesystem::remove(out);
    std::vector<std::string> args = {"-I", "-Q", "-s", scene, "-d", out, "-z", "32", "24", "-r", "3"};
    args.insert(args.end(), flags.begin(), flags.end());
    const RunResult run = runQv(args);
    EXPECT_EQ(run.status, 0) << scene << "\n" << run.stderrText;
    return readBytes(out);
}

std::vector<std::string> exampleScenes() {
    std::vector<std::string> scenes;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/scenes"))
        if (entry.path().extension() == ".ray") scenes.push_back(entry.path().string());
    return scenes;
}

}  // namespace

TEST(SamplingBatch, DefaultCountsKeepEveryExampleScenePicture) {
    TempDir dir;
    const std::vector<std::string> scenes = exampleScenes();
    ASSERT_GE(scenes.size(), 12u);
    for (const std::string& scene : scenes) {
        const std::string plain = renderScene(dir, scene, {});
        ASSERT_GT(plain.size(), 54u) << scene;
        for (const std::vector<std::string>& flags : std::vector<std::vector<std::string>>{
                 {"-j", "0"}, {"-j", "1"}, {"-h", "0"}, {"-h", "1"}, {"-j", "1", "-h", "1"}})
            EXPECT_TRUE(renderScene(dir, scene, flags) == plain) << scene << " " << flags[0] << " " << flags[1];
    }
}

// FNV-1a of a file's bytes.
std::uint64_t fileHash(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

TEST(SamplingBatch, WithoutAThresholdTheExampleScenesKeepTheirPictures) {
    // The pictures of the example scenes at 32 x 24, depth 3, as rendered
    // before adaptive sampling and the shared shadow-ray set-up: plain, and
    // with -j 3 -h 8.
    struct Pinned {
        const char* scene;
        std::uint64_t plain;
        std::uint64_t sampled;
    };
    const Pinned pinned[] = {
        {"directional.ray", 0xf20ddf4dbe396237ULL, 0x546c3f6d19eba164ULL},
        {"example.ray", 0x081d9624bb323dbeULL, 0xef15cc8ec7aa49aeULL},
        {"glass.ray", 0xb035a60c79cbe4dfULL, 0xa71af0c8356ad318ULL},
        {"groups_2002.ray", 0x3a2f3f230ec6b242ULL, 0x910430241bbb6fe7ULL},
        {"groups_2005.ray", 0x3a2f3f230ec6b242ULL, 0x910430241bbb6fe7ULL},
        {"macros.ray", 0x1f17576a8a14bcd7ULL, 0x2784d91f26923804ULL},
        {"meshes.ray", 0x03efa5e0bf365d3cULL, 0x357f23dfbb7f0a8dULL},
        {"mirrors.ray", 0xff15763c373613d0ULL, 0x3c627f3177f9fd49ULL},
        {"noise.ray", 0x4c6bcaaad4923435ULL, 0x7539d1c7eff464ddULL},
        {"shapes.ray", 0xf4a33c1d1a2e877bULL, 0x6eed07bb6b927e9fULL},
        {"soft.ray", 0xac213a26a1b48d85ULL, 0x2c7fcf89a3fa608eULL},
        {"spheres.ray", 0xa9dcf803bced0eedULL, 0x16814a581b7f8c63ULL},
        {"spot.ray", 0xfb0a64aafd37beacULL, 0xdd4d517fe9ea7e7dULL},
        {"textures.ray", 0xd30c70e393bfde56ULL, 0xe9dd9731005f3d38ULL},
    };
    TempDir dir;
    for (const Pinned& p : pinned) {
        const std::string scene = std::string(QV_SOURCE_DIR) + "/scenes/" + p.scene;
        EXPECT_EQ(fileHash(renderScene(dir, scene, {})), p.plain) << p.scene;
        EXPECT_EQ(fileHash(renderScene(dir, scene, {"-j", "3", "-h", "8"})), p.sampled) << p.scene << " -j 3 -h 8";
    }
}

TEST(ParallelSampling, AdaptiveSamplingGivesTheSameBytesAndMessagesOnAnyNumberOfThreads) {
    TempDir dir;
    const std::string scene = std::string(QV_SOURCE_DIR) + "/scenes/soft.ray";
    const std::vector<std::string> common = {"-I", "-s", scene, "-z", "40", "30", "-r", "3",
                                             "-j", "6", "-h", "16", "-a", "0.03"};
    // Standard error without its seconds, and the picture.
    auto run = [&](const char* threads) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"-d", dir.file("out.bmp"), "-t", threads});
        const RunResult r = runQv(args);
        EXPECT_EQ(r.status, 0) << r.stderrText;
        return std::make_pair(withoutThreadCount(withoutSeconds(r.stderrText)), readBytes(dir.file("out.bmp")));
    };
    const auto one = run("1");
    for (const char* threads : {"3", "8"}) {
        const auto many = run(threads);
        EXPECT_EQ(many.first, one.first) << "-t " << threads;
        EXPECT_TRUE(many.second == one.second) << "-t " << threads;
    }
    // The threshold changes the picture, and it is the same every run.
    EXPECT_FALSE(renderScene(dir, scene, {"-j", "6", "-h", "16"}) == one.second);
}

TEST(ParallelSampling, JitterAndSoftShadowsAreTheSameOnAnyNumberOfThreads) {
    TempDir dir;
    const std::string scene = std::string(QV_SOURCE_DIR) + "/scenes/soft.ray";
    // Without -t every hardware thread renders.
    const std::string all = renderScene(dir, scene, {"-j", "3", "-h", "8"});
    for (const char* threads : {"1", "2", "7"})
        EXPECT_TRUE(renderScene(dir, scene, {"-j", "3", "-h", "8", "-t", threads}) == all) << "-t " << threads;
}

TEST(SamplingBatch, SampledPicturesAreTheSameEveryRun) {
    TempDir dir;
    const std::string scene = std::string(QV_SOURCE_DIR) + "/scenes/soft.ray";
    const std::string first = renderScene(dir, scene, {"-j", "3", "-h", "8"});
    EXPECT_TRUE(renderScene(dir, scene, {"-j", "3", "-h", "8"}) == first);
    // The soft scene's sized lights do change the picture once sampled.
    EXPECT_FALSE(renderScene(dir, scene, {}) == first);
    EXPECT_FALSE(renderScene(dir, scene, {"-h", "8"}) == renderScene(dir, scene, {}));
}

TEST(SamplingBatch, ABadLightSizeIsOneMessageAndTheRestIsRead) {
    TempDir dir;
    const std::string head =
        "#version QRBKX417FALL2002\n"
        "#camera 0 0 5  0 0 -1  0 1 0  30\n"
        "#material -n m -- 0.1 0.1 0.1  0.8 0.8 0.8  0 0 0  0 0 0  0 0 1\n";
    dir.write("bad.ray", head + "#light_point -r -1 -- 1 1 1  0 0 5  1 0 0\n#sphere -m m -- 0 0 0 1\n#rayfile_end\n");
    dir.write("good.ray", head + "#light_point -- 1 1 1  0 0 5  1 0 0\n#sphere -m m -- 0 0 0 1\n#rayfile_end\n");
    const std::string old = dir.write("bad.bmp", "the older picture");

    const RunResult bad = runQv({"-I", "-Q", "-s", "bad.ray", "-d", "bad.bmp", "-z", "16", "16"}, "", dir.path());
    // Like every scene error, it makes the batch run fail, and nothing is written.
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(bad.stderrText,
              "ERROR: Point Light: -r -1: the radius must be at least 0\n"
              "  --> bad.ray:4:20\n"
              "ERROR: the scene has errors; nothing was rendered and bad.bmp was not written\n");
    EXPECT_EQ(readBytes(old), "the older picture");

    // The light and the sphere are all read: the same picture as without the bad radius.
    initRenderOptions();
    renderOptions->progressiveDisplay = false;
    renderOptions->quiet = true;
    renderOptions->width = 16;
    renderOptions->height = 16;
    Image badImage(16, 16);
    Image goodImage(16, 16);
    raytrace(*readSceneFile(dir.file("bad.ray")).scene, badImage);
    raytrace(*readSceneFile(dir.file("good.ray")).scene, goodImage);
    EXPECT_TRUE(std::equal(badImage.data(), badImage.data() + badImage.byteCount(), goodImage.data()));
}
