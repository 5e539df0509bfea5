// Fuzz target for the mesh reader: the input is an OBJ file. It is read from
// memory with readObjText, whole and in small pieces (which must give the
// same triangles and message), and, when that succeeds, the hierarchy is built
// and rays are cast at the triangles from fixed points around their box
// (through its centre, its corners and a few grazing directions), so the
// watertight test and the walk see whatever the reader produced. A valid
// mesh must hold finite corners, and the walk must find the distance that
// testing every triangle finds.
//
// Set QV_FUZZ_VERBOSE=1 to keep the reader's messages on standard error.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "model/ray.h"
#include "shapes/mesh_triangles.h"
#include "shapes/obj_reader.h"

namespace {

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    return true;
}

// Reads the text in pieces of pieceSize characters, with the message kept.
bool readCapturing(const std::string& text, std::size_t pieceSize, MeshTriangles& out, std::string& message) {
    std::ostringstream captured;
    std::streambuf* const previous = std::cerr.rdbuf(captured.rdbuf());
    const bool read = readObjText(text, "input.obj", out, pieceSize);
    std::cerr.rdbuf(previous);
    message = captured.str();
    if (std::getenv("QV_FUZZ_VERBOSE") != nullptr) std::cerr << message;
    return read;
}

void castRays(const MeshTriangles& triangles) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;

    const std::string text(reinterpret_cast<const char*>(data), size);
    MeshTriangles triangles;
    std::string message;
    const bool read = readCapturing(text, 0, triangles, message);
    // Read in small pieces on all threads, the file must give the same
    // triangles and the same message.
    for (const std::size_t pieceSize : {std::size_t(1), std::size_t(13), std::size_t(200)}) {
        MeshTriangles pieces;
        std::string pieceMessage;
        if (readCapturing(text, pieceSize, pieces, pieceMessage) != read) std::abort();
        if (pieceMessage != message || !pieces.sameTriangles(triangles)) std::abort();
    }
    if (!read) {
        if (!triangles.empty()) std::abort();  // a failed read leaves nothing behind
        return 0;
    }
    for (std::size_t i = 0; i < triangles.triangleCount(); ++i) {
        for (int j = 0; j < 3; ++j) {
            const float* p = triangles.position(i, j);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) std::abort();
            (void)triangles.normal(i, j);
            (void)triangles.texCoordAt(i, j);
        }
    }
    triangles.buildHierarchy();
    castRays(triangles);
    return 0;
}
