// Hierarchy-walk benchmark: the time per ray of the scene root's nearest-hit
// query alone (no shading), on the random-sphere scenes, for a fixed set of
// rays: half from the camera through a raster of the image plane, in raster
// order, half from random points inside the spheres' box in random directions. Also
// reports the same for the file-order scan where that takes reasonable time.
//   walk_bench [N ...]   (default 10 100 1000 10000 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/intersection.h"
#include "model/settings.h"
#include "scene/bvh.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "sphere_scene.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Primary rays of the benchmark camera (at (0, 0, 14) looking down -z, 25
// degrees half height) in raster order over a side x side grid, then as many
// rays from random points of the spheres' box in random directions.
std::vector<Ray> makeRays(int side) {
    std::mt19937 random(7u);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Ray> rays;
    rays.reserve(2 * side * side);
    const double s = 0.46630765815;  // tan(25 degrees)
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            rays.emplace_back(Point3(0, 0, 14),
                              Vector3(s * (2.0 * (j + 0.5) / side - 1), s * (1 - 2.0 * (i + 0.5) / side), -1));
    for (int i = 0; i < side * side; ++i) {
        Vector3 d(unit(random), unit(random), unit(random));
        if (d.dot(d) == 0) d = Vector3(0, 0, 1);
        rays.emplace_back(Point3(unit(random) * 4, unit(random) * 4, unit(random) * 4), d);
    }
    return rays;
}

// Seconds per ray over repeats passes; checksum sums the first pass's distances.
double timePerRay(const RayFile& scene, const std::vector<Ray>& rays, int repeats, double& checksum) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) {
        for (const Ray& ray : rays) {
            Intersection rec;
            rec.ray = ray;
            const double t = scene.root().intersect(rec);
            if (r == 0 && t > 0) checksum += t;
        }
    }
    return seconds(start) / (double(rays.size()) * repeats);
}

}  // namespace

int main(int argc, char** argv) {
    initRenderOptions();
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10, 100, 1000, 10000, 100000};

    const std::vector<Ray> rays = makeRays(300);
    std::printf("%8s %14s %14s %10s\n", "spheres", "walk ns/ray", "scan ns/ray", "checksum");
    for (const int count : counts) {
        RayFile scene;
        std::istringstream in(makeSphereScene(count));
        in >> scene;
        double fast = 0, slow = 0;
        const double walk = timePerRay(scene, rays, 3, fast);
        double scan = -1;
        if (count <= 1000) {
            setGroupAcceleration(false);
            scan = timePerRay(scene, rays, 1, slow);
            setGroupAcceleration(true);
        }
        std::printf("%8d %14.1f %14.1f %10s\n", count, walk * 1e9, scan * 1e9,
                    scan < 0 ? "-" : (fast == slow ? "same" : "DIFFERENT"));
        std::fflush(stdout);
    }
    return 0;
}
