// Generated meshes as OBJ text: a subdivided icosahedron on a sphere, a
// height-field terrain and a flat ring stored as one concave polygon. Used by make_meshes (the example scene's meshes),
// the mesh benchmark and the mesh tests; the output depends only on the
// arguments.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mesh_shapes {

using Vec = std::array<double, 3>;

inline std::string number(double x) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", x);
    return buffer;
}

// The icosahedron with every face cut into four, level times over, its
// vertices pushed onto the sphere of the given radius around centre: 20 * 4^level
// triangles, wound counter-clockwise seen from outside. With normals every
// corner carries its outward vertex normal ("f a//a b//b c//c").
inline std::string icosphere(int level, double radius, const Vec& centre = {0, 0, 0}, bool normals = true) {
    const double g = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<Vec> points = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                               {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
    auto unit = [](Vec v) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return Vec{v[0] / l, v[1] / l, v[2] / l};
    };
    for (Vec& p : points) p = unit(p);
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int l = 0; l < level; ++l) {
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int a, int b) {
            const std::pair<int, int> key(std::min(a, b), std::max(a, b));
            const auto found = middles.find(key);
            if (found != middles.end()) return found->second;
            const Vec& p = points[a];
            const Vec& q = points[b];
            points.push_back(unit({p[0] + q[0], p[1] + q[1], p[2] + q[2]}));
            const int index = static_cast<int>(points.size()) - 1;
            middles.emplace(key, index);
            return index;
        };
        std::vector<std::array<int, 3>> finer;
        finer.reserve(faces.size() * 4);
        for (const auto& f : faces) {
            const int a = middle(f[0], f[1]);
            const int b = middle(f[1], f[2]);
            const int c = middle(f[2], f[0]);
            finer.push_back({f[0], a, c});
            finer.push_back({f[1], b, a});
            finer.push_back({f[2], c, b});
            finer.push_back({a, b, c});
        }
        faces.swap(finer);
    }
    std::string obj = "# icosphere, level " + std::to_string(level) + ", " + std::to_string(faces.size()) +
                      " triangles\n";
    for (const Vec& p : points)
        obj += "v " + number(centre[0] + radius * p[0]) + " " + number(centre[1] + radius * p[1]) + " " +
               number(centre[2] + radius * p[2]) + "\n";
    if (normals)
        for (const Vec& p : points) obj += "vn " + number(p[0]) + " " + number(p[1]) + " " + number(p[2]) + "\n";
    for (const auto& f : faces) {
        obj += "f";
        for (int k : f) {
            obj += " " + std::to_string(k + 1);
            if (normals) obj += "//" + std::to_string(k + 1);
        }
        obj += "\n";
    }
    return obj;
}

// Height of the terrain at (x, z) in [0, 1]^2: a few smooth hills.
inline double terrainHeight(double x, double z) {
    return 0.12 * std::sin(6.1 * x + 0.7) * std::cos(4.3 * z - 0.4) + 0.06 * std::sin(13.7 * x * z + 1.3) +
           0.04 * std::cos(9.1 * (x - z));
}

// A square terrain of n x n quads over [-size/2, size/2] in x and z, height
// along y, as quads (each becomes two triangles: 2 n^2 triangles) with
// texture coordinates over [0, 1]^2 and smooth vertex normals.
inline std::string terrain(int n, double size) {
    std::string obj = "# terrain, " + std::to_string(n) + " x " + std::to_string(n) + " quads\n";
    auto height = [&](int i, int j) { return size * terrainHeight(double(i) / n, double(j) / n); };
    const double step = size / n;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            obj += "v " + number(-size / 2 + i * step) + " " + number(height(i, j)) + " " +
                   number(-size / 2 + j * step) + "\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) obj += "vt " + number(double(i) / n) + " " + number(double(j) / n) + "\n";
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            // Central differences of the height give the normal (-dh/dx, 1, -dh/dz).
            const int i0 = i > 0 ? i - 1 : i, i1 = i < n ? i + 1 : i;
            const int j0 = j > 0 ? j - 1 : j, j1 = j < n ? j + 1 : j;
            const double dx = (height(i1, j) - height(i0, j)) / ((i1 - i0) * step);
            const double dz = (height(i, j1) - height(i, j0)) / ((j1 - j0) * step);
            const double l = std::sqrt(dx * dx + 1 + dz * dz);
            obj += "vn " + number(-dx / l) + " " + number(1 / l) + " " + number(-dz / l) + "\n";
        }
    }
    auto corner = [&](int i, int j) {
        const std::string k = std::to_string(j * (n + 1) + i + 1);
        return " " + k + "/" + k + "/" + k;
    };
    // Counter-clockwise seen from above (+y).
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            obj += "f" + corner(i, j) + corner(i, j + 1) + corner(i + 1, j + 1) + corner(i + 1, j) + "\n";
    return obj;
}

// A flat ring in z = 0 between the radii inner and outer, as one polygon of
// 2 (steps + 1) corners: the outer circle counter-clockwise seen from +z, a
// cut along +x to the inner circle, the inner circle clockwise and back
// along the cut. Split as a fan it would cover the hole.
inline std::string ring(int steps, double inner, double outer) {
    const double pi = 3.14159265358979323846;
    std::string obj = "# a ring, one concave face of " + std::to_string(2 * (steps + 1)) + " corners\n";
    for (int k = 0; k <= steps; ++k) {
        const double a = 2 * pi * (k % steps) / steps;
        obj += "v " + number(outer * std::cos(a)) + " " + number(outer * std::sin(a)) + " 0\n";
    }
    for (int k = steps; k >= 0; --k) {
        const double a = 2 * pi * (k % steps) / steps;
        obj += "v " + number(inner * std::cos(a)) + " " + number(inner * std::sin(a)) + " 0\n";
    }
    obj += "f";
    for (int k = 1; k <= 2 * (steps + 1); ++k) obj += " " + std::to_string(k);
    return obj + "\n";
}

}  // namespace mesh_shapes
