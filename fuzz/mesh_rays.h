// What the mesh fuzz targets check of a mesh a reader accepted: rays cast
// at its triangles from fixed points around their box (through its centre,
// its corners and a few grazing directions) must find, through the
// hierarchy, the distance that testing every triangle finds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "math/tuple.h"
#include "model/ray.h"
#include "shapes/mesh_triangles.h"

namespace fuzz {

inline void castRays(const MeshTriangles& triangles) {
    std::array<double, 3> lo{};
    std::array<double, 3> hi{};
    std::array<double, 3> centre{};
    if (!triangles.bounds(lo, hi)) std::abort();  // a mesh that was read has triangles
    for (int a = 0; a < 3; ++a) centre[a] = 0.5 * lo[a] + 0.5 * hi[a];
    double size = 1;
    for (int a = 0; a < 3; ++a) size = std::max(size, hi[a] - lo[a]);
    const Vector3 directions[] = {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {1, 1, 1}, {-1, 0.5, 1e-300}, {0, 0, 1e-320}};
    for (const Vector3& direction : directions) {
        for (int corner = 0; corner < 9; ++corner) {
            Point3 target(centre[0], centre[1], centre[2]);
            if (corner < 8)
                target = Point3((corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2]);
            Ray ray;
            ray.setDirection(direction);
            ray.setOrigin(target - ray.direction * (2 * size));
            MeshTriangles::Hit hit;
            const std::int64_t index = triangles.nearest(ray, hit);
            // Testing every triangle must find the same distance.
            const MeshTriangles::RayFrame frame(ray);
            double best = -1;
            for (std::size_t i = 0; i < triangles.triangleCount(); ++i) {
                const double t = triangles.intersect(i, frame).t;
                if (t >= 0 && (best < 0 || t < best)) best = t;
            }
            if ((index >= 0) != (best >= 0)) std::abort();
            if (index >= 0) {
                if (!(hit.t == best)) std::abort();
                Vector3 normal;
                triangles.shadingNormal(static_cast<std::size_t>(index), hit, normal);
                (void)triangles.texCoord(static_cast<std::size_t>(index), hit);
                (void)triangles.planeNormal(static_cast<std::size_t>(index));
            }
        }
    }
}

}  // namespace fuzz
