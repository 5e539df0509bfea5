// Shadow-ray benchmark: the time of the scene root's shadow query alone, per
// ray, for the shadow rays of a render. The primary rays through a grid of
// pixel centres find their hits once; from every hit that faces a light, N
// rays go from just above the surface towards points spread over the light's
// disc (its centre alone when it has no radius or N is 1), as a point light
// with a size casts them. The rays are then timed through
// ShapeGroup::occluderDistance, best of five passes, on one thread: with the
// groups' early answers and the last blocker of each light tried first (as
// the renderer casts them), with the early answers alone, and with every
// group answering with its nearest hit, as intersect finds it.
//   shadow_bench scene.ray [rays per hit, default 16] [image width, default 200] [once]
// With "once" the rays are traced once, as the renderer casts them, and
// nothing is timed ("once-early": without the last blocker): for counting instructions (valgrind --tool=callgrind
// --toggle-collect='*timeQueries*').
// With the scene "spheres:N" it uses the N-sphere benchmark scene with its
// light given a radius of 1.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "math/sampling.h"
#include "model/camera.h"
#include "model/intersection.h"
#include "model/point_light.h"
#include "model/settings.h"
#include "scene/bvh.h"
#include "scene/group.h"
#include "scene/ray_file.h"
#include "sphere_scene.h"

namespace {

struct ShadowRay {
    Point3 start;
    Vector3 direction;  // towards the light, unit length
    float distance;     // to the light point, as the lights compare it
    std::size_t light;  // the light's place in the scene
};

std::unique_ptr<RayFile> readScene(const char* name) {
    auto scene = std::make_unique<RayFile>();
    if (std::strncmp(name, "spheres:", 8) == 0) {
        std::string text = makeSphereScene(std::atoi(name + 8));
        const std::string point = "#light_point --";
        const std::size_t at = text.find(point);
        if (at != std::string::npos) text.replace(at, point.size(), "#light_point -r 1 --");
        std::istringstream in(text);
        in >> *scene;
    } else {
        std::ifstream in(name);
        scene->setFileName(name);
        in >> *scene;
    }
    return scene;
}

// The shadow rays of the primary hits of a width x (3/4 width) grid.
std::vector<ShadowRay> shadowRays(const RayFile& scene, int rays, int width) {
    const int height = width * 3 / 4;
    const Camera& camera = scene.camera();
    const double plane = camera.imagePlaneDistance(width, height);
    std::vector<ShadowRay> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Intersection rec;
            rec.ray.setOrigin(camera.position());
            rec.ray.setDirection(camera.direction() * plane + camera.right() * (x + 0.5 - width / 2.0) +
                                 camera.up() * (height / 2.0 - y - 0.5));
            const double t = scene.root().intersect(rec);
            if (t <= kRayEpsilon || rec.material == nullptr) continue;
            if (rec.ray.direction.dot(rec.normal) > 0.0) rec.normal = -rec.normal;
            const Point3 start = rec.hitPoint + rec.normal * kRayEpsilon;
            for (std::size_t l = 0; l < scene.lights().size(); ++l) {
                const auto* light = dynamic_cast<const PointLight*>(scene.lights()[l].get());
                if (light == nullptr) continue;
                const LightPath centre = lightPathTo(light->position(), rec.hitPoint);
                if (centre.direction.dot(rec.normal) > 0.0) continue;  // behind the surface
                const int count = light->radius() > 0.0 ? rays : 1;
                const OrthonormalFrame frame = frameAround(centre.direction);
                const SampleStream stream(x, y, 0, l + 1);
                const StratifiedCells cells(count);
                for (int k = 0; k < count; ++k) {
                    Point3 p = light->position();
                    if (count > 1) {
                        const SamplePoint2 cell = cells.point(k, stream.at(2 * k), stream.at(2 * k + 1));
                        p = discPoint(p, frame, light->radius(), squareToDisc(cell));
                    }
                    const LightPath path = lightPathTo(p, rec.hitPoint);
                    if (path.direction.dot(rec.normal) > 0.0) continue;
                    out.push_back({start, -path.direction, static_cast<float>(path.distance), l});
                }
            }
        }
    return out;
}

struct Pass {
    double nsPerRay;
    long blocked;
};

Pass timeQueries(const Group& root, const std::vector<ShadowRay>& rays, int passes, bool hinted) {
    Pass best{HUGE_VAL, 0};
    for (int pass = 0; pass < passes; ++pass) {
        long blocked = 0;
        Intersection shadow;
        BlockerHint hints[64];
        const auto start = std::chrono::steady_clock::now();
        for (const ShadowRay& r : rays) {
            shadow.ray.setOrigin(r.start);
            shadow.ray.direction = r.direction;
            const double t = hinted && r.light < 64
                                 ? root.occluderDistanceWith(shadow, kRayEpsilon, r.distance, hints[r.light])
                                 : root.occluderDistance(shadow, kRayEpsilon, r.distance);
            if (t > kRayEpsilon && t < r.distance) ++blocked;
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        const double ns = took.count() / static_cast<double>(rays.size());
        if (ns < best.nsPerRay) best = {ns, blocked};
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: shadow_bench scene.ray|spheres:N [rays per hit] [width]\n");
        return 1;
    }
    const int perHit = argc > 2 ? std::atoi(argv[2]) : 16;
    const int width = argc > 3 ? std::atoi(argv[3]) : 200;
    initRenderOptions();
    renderOptions->quiet = true;
    const std::unique_ptr<RayFile> scene = readScene(argv[1]);
    const std::vector<ShadowRay> rays = shadowRays(*scene, perHit, width);
    if (rays.empty()) {
        std::fprintf(stderr, "no shadow rays\n");
        return 1;
    }
    if (argc > 4 && (std::strcmp(argv[4], "once") == 0 || std::strcmp(argv[4], "once-early") == 0)) {
        const Pass once = timeQueries(scene->root(), rays, 1, std::strcmp(argv[4], "once") == 0);
        std::printf("%zu shadow rays, %ld blocked\n", rays.size(), once.blocked);
        return 0;
    }
    const Pass cached = timeQueries(scene->root(), rays, 5, true);
    const Pass early = timeQueries(scene->root(), rays, 5, false);
    setShadowShortcuts(false);
    const Pass off = timeQueries(scene->root(), rays, 5, false);
    setShadowShortcuts(true);
    std::printf("%s: %zu shadow rays, %.1f %% blocked; ns per ray: last blocker first %.1f, early answers %.1f, "
                "nearest hit %.1f\n",
                argv[1], rays.size(), 100.0 * early.blocked / rays.size(), cached.nsPerRay, early.nsPerRay,
                off.nsPerRay);
    const bool same = cached.blocked == off.blocked && early.blocked == off.blocked;
    if (!same) std::printf("MISMATCH: %ld, %ld and %ld blocked\n", cached.blocked, early.blocked, off.blocked);
    return same ? 0 : 1;
}
