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
#include "render/raytrace.h"
#include "scene/ray_file.h"
#include "allocation_count.h"
#include "sphere_scene.h"

namespace {

// The benchmark scene with a round light of radius 1 instead of the point.
std::string sizedLightScene(int count) {
    std::string text = makeSphereScene(count);
    const std::string point = "#light_point --";
    const std::size_t at = text.find(point);
    if (at != std::string::npos) text.replace(at, point.size(), "#light_point -r 1 --");
    return text;
}

}  // namespace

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
        const std::size_t before = bench::allocations.load();
        const auto start = std::chrono::steady_clock::now();
        raytrace(scene, image);
        const double render = bench::secondsSince(start);
        const std::size_t during = bench::allocations.load() - before;
        if (base == 0.0) base = render;
        std::printf("%-12s %4dx%-5d %10.3f %13.1fx %12zu\n", row.label, size, size, render, render / base, during);
        std::fflush(stdout);
    }
    return 0;
}
