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
#include "render/raytrace.h"
#include "scene/ray_file.h"
#include "allocation_count.h"
#include "sphere_scene.h"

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
        const double parse = bench::secondsSince(start);

        Image image(size, size);
        const std::size_t before = bench::allocations.load();
        start = std::chrono::steady_clock::now();
        raytrace(scene, image);
        const double render = bench::secondsSince(start);
        const std::size_t during = bench::allocations.load() - before;

        const double rays = double(size) * size;
        std::printf("%8d %6dx%-4d %10.4f %10.3f %14.0f %12zu\n", count, size, size, parse, render, rays / render,
                    during);
        std::fflush(stdout);
    }
    return 0;
}
