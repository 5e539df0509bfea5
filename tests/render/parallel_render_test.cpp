// End to end: every example scene, and scenes whose tracing prints vector
// messages, rendered by the real qv binary on one thread and on several give
// the same image bytes and the same standard error text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const std::string kSource = QV_SOURCE_DIR;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Render {
    RunResult run;
    std::string image;
};

// Renders scene in a fresh directory into "out.bmp" there, so the
// destination printed is the same for every run.
Render render(const std::string& scene, const std::vector<std::string>& flags, const std::string& threads) {
    TempDir dir;
    std::vector<std::string> args = {"-I", "-s", scene, "-d", "out.bmp", "-t", threads};
    args.insert(args.end(), flags.begin(), flags.end());
    Render result;
    result.run = runQv(args, "", dir.path());
    result.image = fileBytes(dir.file("out.bmp"));
    return result;
}

std::vector<std::string> exampleScenes() {
    std::vector<std::string> scenes;
    for (const auto& entry : std::filesystem::directory_iterator(kSource + "/scenes"))
        if (entry.path().extension() == ".ray") scenes.push_back(entry.path().string());
    std::sort(scenes.begin(), scenes.end());
    return scenes;
}

// Bump maps on and mirrors and glass traced a few levels deep, on a picture
// with rows of very different cost.
const std::vector<std::string> kFlags = {"-z", "45", "37", "-r", "5", "-b"};
const char* const kThreadCounts[] = {"4", "15"};

void expectSameAtEveryThreadCount(const std::string& scene, const std::vector<std::string>& flags) {
    const Render one = render(scene, flags, "1");
    ASSERT_EQ(one.run.status, 0) << one.run.stderrText;
    ASSERT_FALSE(one.image.empty());
    for (const char* threads : kThreadCounts) {
        const Render many = render(scene, flags, threads);
        EXPECT_EQ(many.run.status, 0) << threads << " threads";
        EXPECT_TRUE(many.image == one.image) << threads << " threads: the image bytes differ";
        EXPECT_EQ(withoutThreadCount(withoutSeconds(many.run.stderrText)),
                  withoutThreadCount(withoutSeconds(one.run.stderrText)))
            << threads << " threads";
    }
}

}  // namespace

TEST(ParallelRender, EveryExampleSceneIsTheSameOnOneThreadAndOnMany) {
    const std::vector<std::string> scenes = exampleScenes();
    ASSERT_GE(scenes.size(), 10u);
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        expectSameAtEveryThreadCount(scene, kFlags);
    }
}

// A directional light without a direction: the shadow ray of every lit
// point has a zero direction, so messages come from many rows.
TEST(ParallelRender, MessagesOfManyRowsComeInRowOrder) {
    expectSameAtEveryThreadCount(kSource + "/tests/render/fixtures/zero_direction_light.ray", kFlags);
}

// A message that many rays give is written once, where it came first, and
// counted at the end of the render; the count is the sum over the rows, the
// same at any thread count.
TEST(ParallelRender, ARepeatedMessageIsWrittenOnceAndCounted) {
    const std::string scene = kSource + "/tests/render/fixtures/distant_plane.ray";
    const std::string line = "Cannot normalize 0-length vector ";
    const Render r = render(scene, kFlags, "1");
    EXPECT_EQ(r.run.status, 0);
    const std::string& text = r.run.stderrText;
    const std::size_t first = text.find(line + "\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line + "\n", first + 1), std::string::npos) << text;
    const std::size_t counted = text.find("Cannot normalize 0-length vector (");
    ASSERT_NE(counted, std::string::npos) << text;
    const long count = std::stol(text.substr(counted + line.size() + 1));
    EXPECT_GT(count, 1);
    EXPECT_NE(text.find("Cannot normalize 0-length vector (" + std::to_string(count) +
                        " times in this render)\nWriting BMP out.bmp\n"),
              std::string::npos)
        << text;
    expectSameAtEveryThreadCount(scene, kFlags);
}

// The centre row's vector message sits between the dots exactly where one
// thread prints it: after the dots of the 15 rows above, before the 8 dots
// of the rows below (31 rows give 23 dots).
TEST(ParallelRender, AMiddleRowsMessageComesBetweenItsDots) {
    const std::string scene = kSource + "/tests/render/fixtures/bump_pole.ray";
    const std::vector<std::string> flags = {"-z", "31", "31", "-b"};
    const std::string expected =
        std::string(15, '.') + "Cannot normalize 0-length vector \n" + std::string(8, '.') + "Writing BMP out.bmp\n";
    for (const char* threads : {"1", "4", "15"}) {
        const Render r = render(scene, flags, threads);
        EXPECT_EQ(r.run.status, 0) << threads << " threads";
        const std::size_t start = r.run.stderrText.find("\n\n");
        ASSERT_NE(start, std::string::npos) << r.run.stderrText;
        EXPECT_EQ(r.run.stderrText.compare(start + 2, expected.size(), expected), 0)
            << threads << " threads:\n" << r.run.stderrText;
    }
    expectSameAtEveryThreadCount(scene, flags);
}

// The dot rule counts rows, not threads: 63 dots for 300 rows.
TEST(ParallelRender, ProgressDotsFollowTheRowCountAtAnyThreadCount) {
    TempDir dir;
    const std::string scene = dir.write("scene.ray", "#version QRBKX417FALL2002\n#background 0.5 0.5 0.5\n#rayfile_end\n");
    for (const char* threads : {"1", "15"}) {
        const Render r = render(scene, {"-z", "3", "300"}, threads);
        EXPECT_EQ(r.run.status, 0);
        EXPECT_NE(r.run.stderrText.find("\n\n" + std::string(63, '.') + "Writing BMP out.bmp\n"), std::string::npos)
            << threads << " threads:\n" << r.run.stderrText;
    }
}
