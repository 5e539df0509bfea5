// The real qv binary with -j and -h: the default counts leave every example
// scene's picture byte for byte as without the flags, sampled pictures come
// out the same every run, and a bad light size costs nothing but its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

TEST(SamplingBatch, ABadLightSizeIsOneMessageAndTheRestIsRendered) {
    TempDir dir;
    const std::string head =
        "#version QRBKX417FALL2002\n"
        "#camera 0 0 5  0 0 -1  0 1 0  30\n"
        "#material -n m -- 0.1 0.1 0.1  0.8 0.8 0.8  0 0 0  0 0 0  0 0 1\n";
    dir.write("bad.ray", head + "#light_point -r -1 -- 1 1 1  0 0 5  1 0 0\n#sphere -m m -- 0 0 0 1\n#rayfile_end\n");
    dir.write("good.ray", head + "#light_point -- 1 1 1  0 0 5  1 0 0\n#sphere -m m -- 0 0 0 1\n#rayfile_end\n");

    const RunResult bad = runQv({"-I", "-Q", "-s", "bad.ray", "-d", "bad.bmp", "-z", "16", "16"}, "", dir.path());
    // Like every scene error, it makes the batch run fail after saving.
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(bad.stderrText,
              "ERROR: Point Light: -r -1: the radius must be at least 0\n"
              "  --> bad.ray:4:20\n"
              "Writing BMP bad.bmp\n");
    const RunResult good = runQv({"-I", "-Q", "-s", "good.ray", "-d", "good.bmp", "-z", "16", "16"}, "", dir.path());
    EXPECT_EQ(good.status, 0) << good.stderrText;
    // The light and the sphere are all there: the same picture as without the bad radius.
    EXPECT_TRUE(readBytes(dir.file("bad.bmp")) == readBytes(dir.file("good.bmp")));
}
