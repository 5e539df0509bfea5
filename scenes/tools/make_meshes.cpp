// Writes the small OBJ meshes that the example scenes use:
//   icosphere.obj  an icosahedron subdivided three times (1280 triangles) on
//                  the unit sphere, with vertex normals for smooth shading
//   facets.obj     the same at level 1 (80 triangles), without normals, so
//                  every face shows flat
//   terrain.obj    a 24 x 24 height field of quads over [-2, 2]^2 with
//                  texture coordinates and vertex normals
// Usage: make_meshes <output directory>
#include <fstream>
#include <iostream>
#include <string>

#include "mesh_shapes.h"

namespace {

bool save(const std::string& dir, const char* name, const std::string& text) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out << text;
    if (!out) std::cerr << "make_meshes: couldn't write " << dir << "/" << name << std::endl;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_meshes <output directory>" << std::endl;
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = save(dir, "icosphere.obj", mesh_shapes::icosphere(3, 1.0));
    ok = save(dir, "facets.obj", mesh_shapes::icosphere(1, 1.0, {0, 0, 0}, false)) && ok;
    ok = save(dir, "terrain.obj", mesh_shapes::terrain(24, 4.0)) && ok;
    ok = save(dir, "ring.obj", mesh_shapes::ring(32, 0.6, 1.0)) && ok;
    return ok ? 0 : 1;
}
