// Reading benchmark: the benchmark scene of N random spheres (sphere_scene.h)
// read and linked from its file as the program does it (opened as a scene
// file, extracted into a RayFile), repeated in child processes of their own.
// Prints, per N, the best wall and CPU (user + system, all threads) seconds
// of the read, and the peak resident bytes per sphere: the child's peak less
// the peak of the same run on the scene without spheres, divided by N.
//   read_bench [--runs R] [N ...]   (default 3 runs of 10^6 spheres)
// With --file path it reads that file instead (one line of figures, no
// per-sphere memory).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "lexer/source_file.h"
#include "model/settings.h"
#include "scene/ray_file.h"
#include "sphere_scene.h"

namespace {

struct Figures {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds of the read
    long long peak = 0;
};

double cpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

// Reads the scene in a child process: its read's wall and CPU seconds and
// the child's peak resident size.
bool readInChild(const std::string& path, Figures& figures) {
    int channel[2];
    if (pipe(channel) != 0) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(channel[0]);
        initRenderOptions();
        renderOptions->quiet = true;
        Figures measured;
        RayFile scene;
        SourceFile in;
        std::string reason;
        if (!in.open(path.c_str(), SourceKind::Any, reason)) _exit(2);
        const double cpuStart = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        scene.setFileName(path.c_str());
        in.stream() >> scene;
        measured.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        measured.cpu = cpuSeconds() - cpuStart;
        const ssize_t written = write(channel[1], &measured, sizeof measured);
        _exit(written == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
    }
    close(channel[1]);
    const ssize_t got = read(channel[0], &figures, sizeof figures);
    close(channel[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return false;
    figures.peak = static_cast<long long>(usage.ru_maxrss) * 1024;
    return got == static_cast<ssize_t>(sizeof figures) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The best of runs reads (the least wall and the least CPU time, the
// largest peak).
bool measure(const std::string& path, int runs, Figures& best) {
    for (int i = 0; i < runs; ++i) {
        Figures figures;
        if (!readInChild(path, figures)) return false;
        if (i == 0) {
            best = figures;
        } else {
            best.wall = std::min(best.wall, figures.wall);
            best.cpu = std::min(best.cpu, figures.cpu);
            best.peak = std::max(best.peak, figures.peak);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string file;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
            file = argv[++i];
        } else {
            counts.push_back(std::atoi(argv[i]));
        }
    }
    Figures figures;
    if (!file.empty()) {
        if (!measure(file, runs, figures)) {
            std::fprintf(stderr, "read_bench: reading %s failed\n", file.c_str());
            return 1;
        }
        std::printf("%s: read and link %.3f s wall, %.3f s CPU, peak %.1f MB\n", file.c_str(), figures.wall,
                    figures.cpu, figures.peak / 1e6);
        return 0;
    }
    if (counts.empty()) counts = {1000000};

    Figures base;
    const std::string empty = writeSphereSceneFile("qv_read_bench", 0);
    const bool baseOk = measure(empty, 1, base);
    std::remove(empty.c_str());
    if (!baseOk) {
        std::fprintf(stderr, "read_bench: the empty scene failed\n");
        return 1;
    }
    std::printf("best of %d runs\n\n| N | file bytes | read+link wall | read+link CPU | peak bytes/sphere |\n"
                "|---:|---:|---:|---:|---:|\n",
                runs);
    for (const int count : counts) {
        const std::string path = writeSphereSceneFile("qv_read_bench", count);
        std::ifstream sized(path, std::ios::binary | std::ios::ate);
        const long long bytes = static_cast<long long>(sized.tellg());
        const bool ok = measure(path, runs, figures);
        std::remove(path.c_str());
        if (!ok) {
            std::fprintf(stderr, "read_bench: the scene of %d spheres failed\n", count);
            return 1;
        }
        std::printf("| %d | %lld | %.3f s | %.3f s | %.0f |\n", count, bytes, figures.wall, figures.cpu,
                    static_cast<double>(figures.peak - base.peak) / count);
        std::fflush(stdout);
    }
    return 0;
}
