// Counts the rays one render of a scene sends: built against the library's
// ray-counting build (QV_COUNT_RAYS), which the product never uses.
//   ray_count scene.ray [depth, default 4] [size, default 800]
// prints "traced shadow" (traced: primary, reflected and refracted rays).
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "image/image.h"
#include "model/settings.h"
#include "render/raytrace.h"
#include "scene/ray_count.h"
#include "scene/ray_file.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ray_count scene.ray [depth] [size]\n");
        return 1;
    }
    const int depth = argc > 2 ? std::atoi(argv[2]) : 4;
    const int size = argc > 3 ? std::atoi(argv[3]) : 800;
    initRenderOptions();
    renderOptions->progressiveDisplay = false;
    renderOptions->quiet = true;
    renderOptions->recursiveDepth = depth;
    renderOptions->threads = 1;  // the counters are shared: one thread keeps them cheap

    RayFile scene;
    std::ifstream in(argv[1]);
    scene.setFileName(argv[1]);
    in >> scene;
    Image image(size, size);
    rayCount().traced = 0;
    rayCount().shadow = 0;
    raytrace(scene, image);
    std::printf("%lld %lld\n", rayCount().traced.load(), rayCount().shadow.load());
    return 0;
}
