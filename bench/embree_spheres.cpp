// The Embree anchor for the sphere benchmark: for each N, the scene of
// make_spheres N (sphere_scene.h) as Embree spheres, the rays of an
// 800 x 800 render with recursion depth 4 (see embree_anchor.h), and their
// query time through Embree and through qv's scene root (nearest hit, and
// the shadow query the lights ask), on one thread and on all threads.
//   embree_spheres [N ...]   (default 10, 100, 1000, 10^4, 10^5, 10^6)
#include <tbb/info.h>

#include <cstdlib>
#include <sstream>

#include "embree_anchor.h"
#include "model/intersection.h"
#include "model/settings.h"
#include "model/shape_group.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "sphere_scene.h"

// For each N the same spheres are set up twice, as Embree points and as a parsed ray file. One ray
// list, found through Embree, is then put to both, so makeBenchSpheres and makeSphereScene must
// describe the same spheres for the hit counts to be comparable.
int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10, 100, 1000, 10000, 100000, 1000000};
    initRenderOptions();
    renderOptions->quiet = true;
    const int threads = static_cast<int>(tbb::info::default_concurrency());
    // Every shadow ray aims at this point; the light in the parsed scene is not consulted.
    const float light[3] = {5, 8, 12};

    std::printf("Embree %d.%d.%d, %d threads, load average before: %s\n", RTC_VERSION_MAJOR, RTC_VERSION_MINOR,
                RTC_VERSION_PATCH, threads, anchor::loadAverage().c_str());
    std::printf("\n| N | rays | Embree 1 thread, CPU | qv 1 thread, CPU | qv / Embree | Embree %d threads, wall | "
                "qv %d threads, wall | qv / Embree |\n|---:|---:|---:|---:|---:|---:|---:|---:|\n",
                threads, threads);
    for (const int n : counts) {
        const std::vector<BenchSphere> spheres = makeBenchSpheres(n);
        RTCDevice device = rtcNewDevice(nullptr);
        RTCScene scene = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_SPHERE_POINT);
        // Embree owns this buffer. Each sphere takes four floats, centre then radius, so sphere 2
        // fills points[8] to points[11].
        auto* points = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0,
                                                                   RTC_FORMAT_FLOAT4, 4 * sizeof(float), spheres.size()));
        for (std::size_t i = 0; i < spheres.size(); ++i) {
            points[4 * i] = float(spheres[i].x);
            points[4 * i + 1] = float(spheres[i].y);
            points[4 * i + 2] = float(spheres[i].z);
            points[4 * i + 3] = float(spheres[i].r);
        }
        // The buffer must be filled before this commit, and the geometry attached before the
        // scene's commit builds over it. Attaching takes a reference, so the release leaves the
        // scene as owner.
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);

        RayFile file;
        std::istringstream text(makeSphereScene(n));
        text >> file;
        const anchor::Surface surface = [&](const RTCRayHit& rh) {
            // primID indexes spheres directly, because the buffer was filled in that order and the
            // scene holds one geometry.
            const BenchSphere& s = spheres[rh.hit.primID];
            anchor::SurfaceAt at{};
            float p[3] = {rh.ray.org_x + rh.ray.dir_x * rh.ray.tfar, rh.ray.org_y + rh.ray.dir_y * rh.ray.tfar,
                          rh.ray.org_z + rh.ray.dir_z * rh.ray.tfar};
            const float c[3] = {float(s.x), float(s.y), float(s.z)};
            float length = 0;
            for (int a = 0; a < 3; ++a) {
                at.normal[a] = p[a] - c[a];
                length += at.normal[a] * at.normal[a];
            }
            length = std::sqrt(length);
            const float side = at.normal[0] * rh.ray.dir_x + at.normal[1] * rh.ray.dir_y + at.normal[2] * rh.ray.dir_z;
            // Scales to unit length and turns the normal against the ray in one division. From
            // inside, offset (0, 0, 2) and direction (0, 0, 1) give side 2, so dividing by -2
            // yields (0, 0, -1).
            for (int a = 0; a < 3; ++a) at.normal[a] /= side > 0 ? -length : length;
            at.mirror = s.mirror;
            return at;
        };
        // The camera comes from the parsed file, so the text has to be read first.
        const std::vector<anchor::AnchorRay> rays =
            anchor::benchmarkRays(scene, file.camera(), 800, 800, 4, light, surface);

        const ShapeGroup& root = file.root();
        auto qv = [&](const anchor::AnchorRay& r) {
            Intersection rec;
            rec.ray = Ray(Point3(r.origin[0], r.origin[1], r.origin[2]),
                          Vector3(r.direction[0], r.direction[1], r.direction[2]));
            if (r.shadow) {
                // A sphere beyond the light does not block: the distance must lie strictly between
                // kRayEpsilon and r.far.
                const double t = root.occluderDistance(rec, kRayEpsilon, r.far);
                return t > kRayEpsilon && t < r.far;
            }
            return root.intersect(rec) > kRayEpsilon;
        };
        // Flushed per row, so finished results show while a larger N still runs.
        std::fputs(anchor::compare(std::to_string(n), scene, rays, qv, threads, 5).c_str(), stdout);
        std::fflush(stdout);
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    std::printf("\nload average after: %s\n", anchor::loadAverage().c_str());
    return 0;
}
