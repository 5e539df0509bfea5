// Render benchmark: for scenes of 10, 100, 1000 and 10000 random spheres,
// the time to parse the scene, the time to render it at 800 x 800 with
// recursion depth 5, and primary rays per second. It also counts the heap
// allocations made while rendering, which must not grow with the pixels.
//   render_bench [size of the 10000-sphere image, default 800]
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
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
    const int largeSize = argc > 1 ? std::atoi(argv[1]) : 800;
    initRenderOptions();
    renderOptions->progressiveDisplay = false;
    renderOptions->quiet = true;
    renderOptions->recursiveDepth = 5;

    std::printf("%8s %10s %10s %10s %14s %12s\n", "spheres", "image", "parse s", "render s", "primary rays/s",
                "allocations");
    for (int count : {10, 100, 1000, 10000}) {
        const int size = count == 10000 ? largeSize : 800;
        const std::string text = makeSphereScene(count);

        RayFile scene;
        std::istringstream in(text);
        auto start = std::chrono::steady_clock::now();
        in >> scene;
        const double parse = seconds(start);

        Image image(size, size);
        const std::size_t before = allocations;
        start = std::chrono::steady_clock::now();
        scene.raytrace(image);
        const double render = seconds(start);
        const std::size_t during = allocations - before;

        const double rays = double(size) * size;
        std::printf("%8d %6dx%-4d %10.4f %10.3f %14.0f %12zu\n", count, size, size, parse, render, rays / render,
                    during);
        std::fflush(stdout);
    }
    return 0;
}
