// Mesh benchmark: generated terrains of about 10^4, 10^5 and 10^6 triangles
// (height fields of 71, 224 and 708 squared quads, written as OBJ files with
// texture coordinates and vertex normals). For each: the OBJ file's size, the
// time to load it (#mesh reading the file), the time to build its hierarchy
// (the link step, on all threads), the bytes per triangle the mesh holds
// afterwards, and the time to render it at 800 x 800 with recursion depth 4
// through the program's render loop, on one thread and on all of them.
//   mesh_bench [largest grid, default 708]
#include <tbb/info.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../scenes/tools/mesh_shapes.h"
#include "app/options.h"
#include "image/image.h"
#include "render/raytrace.h"
#include "scene/ray_file.h"
#include "shapes/mesh.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string sceneText(const std::string& objPath) {
    return "#version QRBKX417FALL2005\n"
           "#background 0.1 0.12 0.2\n"
           "#camera 0 2.6 3.6  0 -0.62 -0.78  0 1 0  28\n"
           "#ambient 0.2 0.2 0.2\n"
           "#light_point -- 1 0.95 0.9  -3 5 2  1 0 0\n"
           "#material -n ground -- 0.2 0.2 0.2  0.6 0.65 0.5  0.3 0.3 0.3  0 0 0  0.5 0 1\n"
           "#mesh -m ground -f " + objPath + " --\n"
           "#rayfile_end\n";
}

}  // namespace

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::atoi(argv[1]) : 708;
    initRenderOptions();
    renderOptions->progressiveDisplay = false;
    renderOptions->quiet = true;
    renderOptions->recursiveDepth = 4;
    const int threads = static_cast<int>(tbb::info::default_concurrency());
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";

    std::printf("threads %d, load average before: %s\n", threads, loadAverage().c_str());
    std::printf("%10s %9s %8s %8s %9s %12s %12s\n", "triangles", "OBJ MB", "load s", "build s", "bytes/tri",
                "render 1 thr", "render all");
    for (int grid : {71, 224, largest}) {
        const std::string path = dir + "/qv_mesh_bench_" + std::to_string(grid) + ".obj";
        const std::string obj = mesh_shapes::terrain(grid, 4.0);
        std::ofstream(path, std::ios::binary) << obj;

        Mesh mesh;
        std::istringstream flags("-m ground -f " + path + " --");
        auto start = std::chrono::steady_clock::now();
        flags >> mesh;
        const double load = seconds(start);
        start = std::chrono::steady_clock::now();
        mesh.prepare();
        const double build = seconds(start);
        const std::size_t triangles = mesh.triangles().triangleCount();
        const double bytes = double(mesh.memoryBytes()) / double(triangles);

        RayFile scene;
        std::istringstream in(sceneText(path));
        in >> scene;
        Image image(800, 800);
        renderOptions->threads = 1;
        start = std::chrono::steady_clock::now();
        raytrace(scene, image);
        const double single = seconds(start);
        renderOptions->threads = 0;  // every hardware thread
        start = std::chrono::steady_clock::now();
        raytrace(scene, image);
        const double all = seconds(start);

        std::printf("%10zu %9.1f %8.3f %8.3f %9.1f %12.3f %12.3f\n", triangles, obj.size() / 1e6, load, build, bytes,
                    single, all);
        std::remove(path.c_str());
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    return 0;
}
