// -t keeps a whole run of the real qv on its threads, not only the render:
// the reading of an OBJ file, the building of the mesh's hierarchy and of a
// large group's. The run is traced and every thread the process starts is
// counted. oneTBB starts the threads of its pool only when an arena of more
// than one thread has work for them, so a run at -t 1 starts none however
// large its scene, and any part that ran outside the limit would start some.
//
// Above one thread the count is no measure of the limit: a parallel loop may
// make oneTBB start another (then idle) thread while a thread of the loop
// before is still on its way to sleep, so a run at -t 2 may hold more than
// two. The run on every hardware thread shows that the count sees threads.
#include <gtest/gtest.h>
#include <tbb/info.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "shapes/obj_reader.h"
#include "support/thread_trace.h"
#include "support/temp_dir.h"

namespace {

// An n x n grid of vertices over a bumpy square, two triangles per cell.
std::string gridObj(int n) {
    std::string text;
    char line[96];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double z = ((i * 7 + j * 13) % 17) / 170.0;
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", double(i) / (n - 1) - 0.5,
                          double(j) / (n - 1) - 0.5, z);
            text += line;
        }
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int a = i * n + j + 1, b = a + 1, c = a + n, d = c + 1;
            std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, d, a, d, c);
            text += line;
        }
    return text;
}

// A scene whose every part goes parallel on more than one thread: a mesh file
// of several pieces for the reader and of over a hundred thousand triangles
// for its hierarchy (pieces of 4096 are built at once, ranges of 32768 are
// measured at once), and a group of 8192 spheres for the group's hierarchy.
void writeScene(const TempDir& dir) {
    const std::string obj = gridObj(256);
    ASSERT_GT(obj.size(), 4 * kObjPieceSize);
    dir.write("grid.obj", obj);
    std::string scene =
        "#version QRBKX417FALL2005\n#camera 0 0 3  0 0 -1  0 1 0  30\n"
        "#material -n red -- 0.2 0 0  0.8 0 0  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
        "#mesh -m red -f grid.obj --\n#group_begin --\n";
    char line[96];
    for (int i = 0; i < 8192; ++i) {
        std::snprintf(line, sizeof line, "#sphere -m red -- %.4f %.4f -1 0.004\n", (i % 128) / 64.0 - 1,
                      (i / 128) / 32.0 - 1);
        scene += line;
    }
    scene += "#group_end\n";
    dir.write("scene.ray", scene);
}

// The traced qv cannot check its leaks: the leak checker stops the threads by
// tracing them itself, which a traced process does not allow. Leaks are the
// other tests' business.
RunEnvironment untracedLeakCheck() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{}, {std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0"}};
}

struct Case {
    const char* name;
    std::vector<std::string> threadFlag;
    // One thread: the process starts none. Every thread: it starts some.
    bool oneThread;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ThreadCap : public testing::TestWithParam<Case> {};

TEST_P(ThreadCap, TheRunStartsThreadsOnlyWhereTheFlagAllows) {
    const Case& c = GetParam();
    if (!c.oneThread && tbb::info::default_concurrency() < 2) GTEST_SKIP() << "one hardware thread";
    TempDir dir;
    writeScene(dir);
    const RunEnvironment environment = untracedLeakCheck();

    // What the program starts before it does any work (a sanitizer's
    // threads): a run that stops at its first flag.
    const TracedRun refused = runCountingThreads(QV_BINARY, {"-I", "-t", "0"}, dir.path(), environment);
    ASSERT_GE(refused.threadsStarted, 0) << "could not trace qv";
    ASSERT_EQ(refused.status, 255) << refused.output;

    std::vector<std::string> args = {"-I", "-Q", "-s", "scene.ray", "-d", "out.png", "-z", "16", "16"};
    args.insert(args.end(), c.threadFlag.begin(), c.threadFlag.end());
    const TracedRun run = runCountingThreads(QV_BINARY, args, dir.path(), environment);
    ASSERT_GE(run.threadsStarted, 0) << "could not trace qv";
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("out.png")));
    const int started = run.threadsStarted - refused.threadsStarted;
    if (c.oneThread)
        EXPECT_EQ(started, 0) << "threads started by a run at -t 1";
    else
        EXPECT_GT(started, 0) << "threads started by a run on every hardware thread";
}

INSTANTIATE_TEST_SUITE_P(, ThreadCap,
                         testing::Values(Case{"OneThread", {"-t", "1"}, true}, Case{"EveryThread", {}, false}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
