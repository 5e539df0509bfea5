// The Embree anchor for meshes: the terrains of mesh_bench (height fields
// of 71, 224 and 708 squared quads), loaded by qv's #mesh, given to Embree as
// the same triangles; the time to load and build each (qv on all threads,
// Embree's build on all threads), and the query time of the rays of the
// mesh benchmark's 800 x 800 render with recursion depth 4 (see
// embree_anchor.h) through Embree and through the mesh's own nearest-hit
// query (which also answers its shadow rays), on one thread and on all.
//   embree_mesh [largest grid, default 708]
#include <tbb/info.h>

#include <cstdlib>
#include <sstream>

#include "../scenes/tools/mesh_shapes.h"
#include "embree_anchor.h"
#include "model/intersection.h"
#include "model/settings.h"
#include "scene/ray_file.h"
#include "shapes/mesh.h"

int main(int argc, char** argv) {
    const int largest = argc > 1 ? std::atoi(argv[1]) : 708;
    initRenderOptions();
    renderOptions->quiet = true;
    const int threads = static_cast<int>(tbb::info::default_concurrency());
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    const float light[3] = {-3, 5, 2};
    // The mesh benchmark's camera.
    Camera camera;
    std::istringstream cameraText("0 2.6 3.6  0 -0.62 -0.78  0 1 0  28");
    cameraText >> camera;

    std::printf("Embree %d.%d.%d, %d threads, load average before: %s\n\n", RTC_VERSION_MAJOR, RTC_VERSION_MINOR,
                RTC_VERSION_PATCH, threads, anchor::loadAverage().c_str());
    std::printf("| triangles | qv load | qv build | Embree build |\n|---:|---:|---:|---:|\n");
    std::vector<std::string> rows;
    for (const int grid : {71, 224, largest}) {
        const std::string path = dir + "/qv_embree_mesh_" + std::to_string(grid) + ".obj";
        std::ofstream(path, std::ios::binary) << mesh_shapes::terrain(grid, 4.0);
        Mesh mesh;
        std::istringstream flags("-m ground -f " + path + " --");
        auto start = std::chrono::steady_clock::now();
        flags >> mesh;
        const double load = anchor::seconds(start);
        start = std::chrono::steady_clock::now();
        mesh.prepare();
        const double build = anchor::seconds(start);
        std::remove(path.c_str());
        const MeshTriangles& triangles = mesh.triangles();
        const std::size_t count = triangles.triangleCount();

        RTCDevice device = rtcNewDevice(nullptr);
        RTCScene scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                                     RTC_FORMAT_FLOAT3, 3 * sizeof(float), 3 * count));
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0,
                                                                       RTC_FORMAT_UINT3, 3 * sizeof(unsigned), count));
        for (std::size_t i = 0; i < count; ++i)
            for (int j = 0; j < 3; ++j) {
                for (int a = 0; a < 3; ++a) vertices[9 * i + 3 * j + a] = triangles.position(i, j)[a];
                indices[3 * i + j] = static_cast<unsigned>(3 * i + j);
            }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        start = std::chrono::steady_clock::now();
        rtcCommitScene(scene);
        const double embreeBuild = anchor::seconds(start);
        std::printf("| %zu | %.3f s | %.3f s | %.3f s |\n", count, load, build, embreeBuild);
        std::fflush(stdout);

        // Every hit reflects (the benchmark's material has a specular colour).
        const anchor::Surface surface = [&](const RTCRayHit& rh) {
            anchor::SurfaceAt at{};
            const float n[3] = {rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            const float side = n[0] * rh.ray.dir_x + n[1] * rh.ray.dir_y + n[2] * rh.ray.dir_z;
            for (int a = 0; a < 3; ++a) at.normal[a] = n[a] / (side > 0 ? -length : length);
            at.mirror = true;
            return at;
        };
        const std::vector<anchor::AnchorRay> rays = anchor::benchmarkRays(scene, camera, 800, 800, 4, light, surface);
        auto qv = [&](const anchor::AnchorRay& r) {
            const Ray ray(Point3(r.origin[0], r.origin[1], r.origin[2]),
                          Vector3(r.direction[0], r.direction[1], r.direction[2]));
            MeshTriangles::Hit hit;
            if (triangles.nearest(ray, hit) < 0) return false;
            return r.shadow ? hit.t > 1e-5 && hit.t < r.far : true;
        };
        // The query table comes after the build table.
        rows.push_back(anchor::compare(std::to_string(count), scene, rays, qv, threads, 5));
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    std::printf("\n| triangles | rays | Embree 1 thread, CPU | qv 1 thread, CPU | qv / Embree | "
                "Embree %d threads, wall | qv %d threads, wall | qv / Embree |\n|---:|---:|---:|---:|---:|---:|---:|---:|\n",
                threads, threads);
    for (const std::string& row : rows) std::fputs(row.c_str(), stdout);
    std::printf("\nload average after: %s\n", anchor::loadAverage().c_str());
    return 0;
}
