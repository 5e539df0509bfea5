// Sampling benchmark: the cost of anti-aliasing (-j) and soft shadows (-h)
// against one ray per pixel (-j 0), on the 1000-sphere benchmark scene with
// its light given a radius, at 400 x 400 with recursion depth 5. It also
// counts the heap allocations made while rendering, which sampling must not
// add to.
//   sampling_bench [image size, default 400]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "app/options.h"
#include "image/image.h"
#include "scene/ray_file.h"
#include "sphere_scene.h"

namespace {

std::size_t allocations = 0;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The benchmark scene with a round light of radius 1 instead of the point.
std::string sizedLightScene(int count) {
    std::string text = makeSphereScene(count);
    const std::string point = "#light_point --";
    const std::size_t at = text.find(point);
    if (at != std::string::npos) text.replace(at, point.size(), "#light_point -r 1 --");
    return text;
}

}  // namespace

// Every allocation of the process passes here and is counted.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    const int size = argc > 1 ? std::atoi(argv[1]) : 400;
    initRenderOptions();
    renderOptions->progressiveDisplay = false;
    renderOptions->quiet = true;
    renderOptions->recursiveDepth = 5;

    RayFile scene;
    std::istringstream in(sizedLightScene(1000));
    in >> scene;

    struct Row {
        const char* label;
        int jitter;
        int shadows;
    };
    const Row rows[] = {{"-j 0", 0, 0}, {"-j 4", 4, 0}, {"-h 16", 0, 16}, {"-j 4 -h 16", 4, 16}};
    std::printf("%-12s %10s %10s %14s %12s\n", "flags", "image", "render s", "cost vs -j 0", "allocations");
    double base = 0.0;
    for (const Row& row : rows) {
        renderOptions->jitterRays = row.jitter;
        renderOptions->shadowRays = row.shadows;
        Image image(size, size);
        const std::size_t before = allocations;
        const auto start = std::chrono::steady_clock::now();
        scene.raytrace(image);
        const double render = seconds(start);
        const std::size_t during = allocations - before;
        if (base == 0.0) base = render;
        std::printf("%-12s %4dx%-5d %10.3f %13.1fx %12zu\n", row.label, size, size, render, render / base, during);
        std::fflush(stdout);
    }
    return 0;
}
