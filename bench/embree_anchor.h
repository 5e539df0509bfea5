// What the Embree anchor programs share: the rays of a benchmark scene
// (primary rays from the camera through every pixel centre, a shadow ray
// towards the point light from every hit that faces it, a mirrored ray from
// every hit on a mirror while the depth allows), found once by tracing with
// Embree, then timed through Embree alone (nearest hit for primary and
// mirrored rays, any hit for shadow rays; no shading) and through qv's own
// queries, on one thread and on all of them, side by side in one run.
#pragma once

#include <embree3/rtcore.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "math/tuple.h"
#include "model/camera.h"

namespace anchor {

struct AnchorRay {
    float origin[3];
    float direction[3];  // unit length
    float far;           // the light's distance for a shadow ray, infinite otherwise
    bool shadow;
};

inline std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

inline double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// What the generator needs of a hit: its unit normal facing the ray, and
// whether the surface mirrors.
struct SurfaceAt {
    float normal[3];
    bool mirror;
};
using Surface = std::function<SurfaceAt(const RTCRayHit&)>;

// Embree's form of ray over [tnear, tfar], with no hit yet.
inline RTCRayHit embreeRay(const AnchorRay& ray, float tnear, float tfar) {
    RTCRayHit rh{};
    rh.ray.org_x = ray.origin[0];
    rh.ray.org_y = ray.origin[1];
    rh.ray.org_z = ray.origin[2];
    rh.ray.dir_x = ray.direction[0];
    rh.ray.dir_y = ray.direction[1];
    rh.ray.dir_z = ray.direction[2];
    rh.ray.tnear = tnear;
    rh.ray.tfar = tfar;
    rh.ray.mask = 0xffffffffu;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    return rh;
}

// The rays of a width x height render from camera with recursion depth
// `depth` and one point light, traced through scene.
inline std::vector<AnchorRay> benchmarkRays(RTCScene scene, const Camera& camera, int width, int height, int depth,
                                            const float light[3], const Surface& surface) {
    // The image plane as the renderer lays it out.
    const double planeDistance = camera.imagePlaneDistance(width, height);
    const Point3 eye = camera.position();
    const Point3 centre = eye + camera.direction() * planeDistance;
    const Point3 topLeft = centre + camera.up() * (height / 2.0) - camera.right() * (width / 2.0);

    std::vector<std::vector<AnchorRay>> rows(height);
    tbb::parallel_for(0, height, [&](int y) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        std::vector<AnchorRay>& out = rows[y];
        for (int x = 0; x < width; ++x) {
            Vector3 d(eye, topLeft + camera.right() * (x + 0.5) - camera.up() * (y + 0.5));
            d.normalize();
            AnchorRay ray{{float(eye[0]), float(eye[1]), float(eye[2])},
                          {float(d[0]), float(d[1]), float(d[2])},
                          INFINITY,
                          false};
            for (int level = 0; level <= depth; ++level) {
                out.push_back(ray);
                RTCRayHit rh = embreeRay(ray, 0.0f, INFINITY);
                rtcIntersect1(scene, &context, &rh);
                if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID || rh.ray.tfar <= 1e-5f) break;
                const SurfaceAt s = surface(rh);
                float p[3];
                for (int a = 0; a < 3; ++a) p[a] = ray.origin[a] + ray.direction[a] * rh.ray.tfar;
                float toLight[3];
                float distance = 0;
                for (int a = 0; a < 3; ++a) {
                    toLight[a] = light[a] - p[a];
                    distance += toLight[a] * toLight[a];
                }
                distance = std::sqrt(distance);
                float facing = 0;
                for (int a = 0; a < 3; ++a) {
                    toLight[a] /= distance;
                    facing += toLight[a] * s.normal[a];
                }
                if (facing >= 0) {
                    AnchorRay shadow{{p[0] + s.normal[0] * 1e-5f, p[1] + s.normal[1] * 1e-5f, p[2] + s.normal[2] * 1e-5f},
                                     {toLight[0], toLight[1], toLight[2]},
                                     distance,
                                     true};
                    out.push_back(shadow);
                }
                if (!s.mirror) break;
                const float dn = ray.direction[0] * s.normal[0] + ray.direction[1] * s.normal[1] +
                                 ray.direction[2] * s.normal[2];
                for (int a = 0; a < 3; ++a) {
                    ray.origin[a] = p[a] + s.normal[a] * 1e-5f;
                    ray.direction[a] = ray.direction[a] - 2 * dn * s.normal[a];
                }
            }
        }
    });
    std::vector<AnchorRay> rays;
    for (const std::vector<AnchorRay>& row : rows) rays.insert(rays.end(), row.begin(), row.end());
    return rays;
}

// The process's CPU seconds so far.
inline double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The shortest of `repeat` timings of query(ray) over every ray on
// `threads` threads: wall seconds, or on one thread CPU seconds, which a
// loaded machine inflates less; hits counts what query returned true for.
template <typename Query>
double timeQueries(const std::vector<AnchorRay>& rays, int threads, int repeat, Query&& query, long& hits) {
    double best = 1e30;
    tbb::task_arena arena(threads);
    for (int r = 0; r < repeat; ++r) {
        std::vector<long> found((rays.size() + 1023) / 1024, 0);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        arena.execute([&] {
            tbb::parallel_for(std::size_t(0), found.size(), [&](std::size_t block) {
                const std::size_t end = std::min(rays.size(), (block + 1) * 1024);
                long n = 0;
                for (std::size_t i = block * 1024; i < end; ++i) n += query(rays[i]) ? 1 : 0;
                found[block] = n;
            });
        });
        best = std::min(best, threads == 1 ? cpuSeconds() - cpuStart : seconds(start));
        hits = 0;
        for (long n : found) hits += n;
    }
    return best;
}

// Embree's own query of one ray: nearest hit, or any hit for a shadow ray.
inline bool embreeQuery(RTCScene scene, const AnchorRay& ray) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh = embreeRay(ray, ray.shadow ? 1e-5f : 0.0f, ray.far);
    if (ray.shadow) {
        rtcOccluded1(scene, &context, &rh.ray);
        return rh.ray.tfar < 0;  // set to -inf when blocked
    }
    rtcIntersect1(scene, &context, &rh);
    return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
}

// One table row: rays, then per thread count Embree's and qv's query time
// (the shortest of repeat turns each; CPU seconds on one thread, wall
// seconds on all) and their ratio.
template <typename QvQuery>
std::string compare(const std::string& label, RTCScene scene, const std::vector<AnchorRay>& rays, QvQuery&& qv,
                    int threads, int repeat) {
    long shadow = 0;
    for (const AnchorRay& r : rays) shadow += r.shadow ? 1 : 0;
    char cell[128];
    std::snprintf(cell, sizeof cell, "| %s | %.2f M (%.2f M shadow) |", label.c_str(), rays.size() / 1e6, shadow / 1e6);
    std::string row = cell;
    for (const int t : {1, threads}) {
        // The two take turns, so that a change in the machine's load falls
        // on both; the shortest of each counts.
        long embreeHits = 0, qvHits = 0;
        double e = 1e30, q = 1e30;
        for (int r = 0; r < repeat; ++r) {
            e = std::min(e, timeQueries(rays, t, 1, [&](const AnchorRay& ray) { return embreeQuery(scene, ray); },
                                        embreeHits));
            q = std::min(q, timeQueries(rays, t, 1, qv, qvHits));
        }
        std::snprintf(cell, sizeof cell, " %.3f s | %.3f s | %.2f |", e, q, q / e);
        row += cell;
        if (embreeHits != qvHits)
            std::fprintf(stderr, "%s, %d threads: %ld hits through Embree (single precision), %ld through qv\n",
                         label.c_str(), t, embreeHits,
                         qvHits);
    }
    return row + "\n";
}

}  // namespace anchor
