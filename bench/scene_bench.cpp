// Scene benchmark: for scenes of N random spheres (sphere_scene.h) at
// 800 x 800, recursion depth 4, one point light, half of the spheres
// mirrors: the time to read and link the scene, the render time on one
// thread and on all threads, the speed-up, rays per second (primary,
// reflected, refracted and shadow rays, counted by a separate run of
// ray_count, the library's counting build) and the peak memory per sphere.
//
// Each scene is read from a file and rendered in a child process of its
// own, so that its peak resident size is its own; the bytes per sphere are
// that peak less the peak of the same run on a scene without spheres,
// divided by N.
//   scene_bench [N ...]   (default 10 100 1000 10000 100000 1000000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "image/image.h"
#include "model/settings.h"
#include "render/raytrace.h"
#include "scene/ray_file.h"
#include "sphere_scene.h"

namespace {

constexpr int kSize = 800;
constexpr int kDepth = 4;

struct Timing {
    double parse = 0;      // read and link, seconds
    double oneThread = 0;  // render on one thread
    double allThreads = 0;  // render on every hardware thread
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads and renders the scene in this process.
Timing run(const std::string& path) {
    initRenderOptions();
    renderOptions->progressiveDisplay = false;
    renderOptions->quiet = true;
    renderOptions->recursiveDepth = kDepth;

    Timing timing;
    RayFile scene;
    std::ifstream in(path);
    auto start = std::chrono::steady_clock::now();
    scene.setFileName(path.c_str());
    in >> scene;
    timing.parse = seconds(start);

    Image image(kSize, kSize);
    renderOptions->threads = 1;
    start = std::chrono::steady_clock::now();
    raytrace(scene, image);
    timing.oneThread = seconds(start);
    renderOptions->threads = 0;  // every hardware thread
    start = std::chrono::steady_clock::now();
    raytrace(scene, image);
    timing.allThreads = seconds(start);
    return timing;
}

// Runs path in a child process: its timing and its peak resident size in bytes.
bool runChild(const std::string& path, Timing& timing, long long& peak) {
    int channel[2];
    if (pipe(channel) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(channel[0]);
        const Timing t = run(path);
        const ssize_t written = write(channel[1], &t, sizeof t);
        _exit(written == static_cast<ssize_t>(sizeof t) ? 0 : 1);
    }
    close(channel[1]);
    const ssize_t got = read(channel[0], &timing, sizeof timing);
    close(channel[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return false;
    peak = static_cast<long long>(usage.ru_maxrss) * 1024;
    return got == static_cast<ssize_t>(sizeof timing) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The ray counts of one render, from the counting program next to this one.
bool countRays(const std::string& self, const std::string& path, long long& traced, long long& shadow) {
    std::string dir = self.substr(0, self.find_last_of('/') + 1);
    const std::string command = dir + "ray_count '" + path + "' " + std::to_string(kDepth) + " " + std::to_string(kSize);
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return false;
    const bool ok = std::fscanf(out, "%lld %lld", &traced, &shadow) == 2;
    return pclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10, 100, 1000, 10000, 100000, 1000000};

    Timing timing;
    long long basePeak = 0;
    const std::string empty = writeSphereSceneFile("qv_scene_bench", 0);
    if (!runChild(empty, timing, basePeak)) {
        std::fprintf(stderr, "scene_bench: the empty scene failed\n");
        return 1;
    }
    std::remove(empty.c_str());

    std::printf("%u hardware threads; %d x %d, depth %d\n\n", std::thread::hardware_concurrency(), kSize, kSize,
                kDepth);
    std::printf("| N | parse+link | render, 1 thread | render, all threads | speed-up | rays | rays/s, 1 thread "
                "| rays/s, all threads | peak bytes/sphere |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const int count : counts) {
        const std::string path = writeSphereSceneFile("qv_scene_bench", count);
        long long peak = 0;
        long long traced = 0;
        long long shadow = 0;
        if (!runChild(path, timing, peak) || !countRays(argv[0], path, traced, shadow)) {
            std::fprintf(stderr, "scene_bench: the scene of %d spheres failed\n", count);
            std::remove(path.c_str());
            return 1;
        }
        std::remove(path.c_str());
        const double rays = static_cast<double>(traced + shadow);
        std::printf("| %d | %.3f s | %.3f s | %.3f s | %.1f | %.2f M (%.2f M shadow) | %.2f M | %.2f M | %.0f |\n",
                    count, timing.parse, timing.oneThread, timing.allThreads, timing.oneThread / timing.allThreads,
                    rays / 1e6, shadow / 1e6, rays / timing.oneThread / 1e6, rays / timing.allThreads / 1e6,
                    static_cast<double>(peak - basePeak) / count);
        std::fflush(stdout);
    }
    return 0;
}
