// Worker threads live from one parallel part of a run to the next, so the
// stack they get is the one asked for when the first part started them:
// whichever part that is (reading a mesh, building a large group's
// hierarchy), the render threads that follow must have the deep stacks the
// shading's recursion needs.
#include "model/allowed_threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "scene/scene_reading.h"
#include "support/temp_dir.h"
#include "util/parallel_loop.h"

namespace {

// A terrain of n x n vertices: 2 (n - 1)^2 triangles, text enough for the
// reader to cut it into several pieces.
std::string terrainObj(int n) {
    std::string text;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            text += "v " + std::to_string(i) + " " + std::to_string((i * j) % 7) + " " + std::to_string(j) + "\n";
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n) + "\n";
            text += "f " + std::to_string(a + 1) + " " + std::to_string(a + n + 1) + " " + std::to_string(a + n) + "\n";
        }
    return text;
}

std::string spheres(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "#sphere -m red -- " + std::to_string(i % 97) + " " + std::to_string(i / 97) + " 0 0.3\n";
    return text;
}

// The smallest stack of the worker threads that take part in a parallel
// loop, or 0 when none does.
std::size_t smallestWorkerStack() {
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<std::size_t> smallest{SIZE_MAX};
    parallel::forEach(0, 256, 1, [&](std::size_t) {
        if (std::this_thread::get_id() != main) {
            pthread_attr_t attr;
            std::size_t size = 0;
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                pthread_attr_getstacksize(&attr, &size);
                pthread_attr_destroy(&attr);
            }
            std::size_t now = smallest.load();
            while (size < now && !smallest.compare_exchange_weak(now, size)) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // room for every worker to join in
    });
    return smallest.load() == SIZE_MAX ? 0 : smallest.load();
}

}  // namespace

TEST(ThreadStacksDeathTest, WorkersStartedByTheFirstParallelPartGetTheRenderStack) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread: no worker threads";
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, with no worker threads yet
    struct Case {
        const char* part;
        std::string directives;
    };
    const Case cases[] = {
        {"reading and building a mesh", "#mesh -m red -f terrain.obj --\n"},
        {"building the hierarchy of many spheres", spheres(8192)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EXIT(
            {
                TempDir dir;
                dir.write("terrain.obj", terrainObj(260));
                const SceneRead read =
                    readSceneText(dir, "#version QRBKX417FALL2002\n" + redMaterial() + c.directives + "#rayfile_end\n");
                const std::size_t stack = smallestWorkerStack();
                _exit(read.failed ? 3 : stack == 0 ? 2 : stack >= kThreadStackBytes ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
