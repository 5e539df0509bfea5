// The triangles of a mesh in compact form: single-precision positions,
// normals and texture coordinates shared by index, and three indices per
// triangle into each of them; and the hierarchy over them (the shared
// four-wide WideBvh of math/) that finds the nearest triangle a ray hits.
// Triangles are added in the order of the faces in the file, and that order
// decides ties: of two triangles hit at the same distance the earlier one
// counts. Building the hierarchy puts the triangles into the order its walk
// visits them, so triangle indices change then (the tree keeps the file
// order).
//
// The ray test is watertight: a ray through an edge or a vertex that
// triangles share hits at least one of them (see intersect).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <utility>

#include "math/tuple.h"
#include "model/ray.h"
#include "math/wide_bvh.h"

class MeshTriangles {
public:
    // Marks a corner without a normal or texture coordinate.
    static constexpr std::uint32_t kNone = 0xffffffffu;

    // The ray as every triangle test of one traversal uses it: the axis the
    // direction is largest along becomes z, and the shear that maps the
    // direction onto z. Set up once per ray.
    struct RayFrame {
        std::array<double, 3> origin{};
        std::array<double, 3> direction{};
        int kx = 0, ky = 1, kz = 2;
        double sx = 0, sy = 0, sz = 0;
        explicit RayFrame(const Ray& ray);
    };

    // Where a ray meets a triangle: the ray parameter and the weights of its
    // three corners (they sum to 1).
    struct Hit {
        double t = -1;
        double b0 = 0, b1 = 0, b2 = 0;
    };

    // Building (the OBJ reader). Positions, normals and texture coordinates
    // are appended in file order; a triangle names its corners by index,
    // kNone for a missing normal or texture coordinate (a triangle has
    // either all three or none of each).
    void reserve(std::size_t positions, std::size_t normals, std::size_t texCoords, std::size_t triangles);
    void addPosition(float x, float y, float z);
    void addNormal(float x, float y, float z);
    void addTexCoord(float u, float v);
    void addTriangle(const std::array<std::uint32_t, 3>& positions, const std::array<std::uint32_t, 3>& normals,
                     const std::array<std::uint32_t, 3>& texCoords);
    // The same for many at once: count x, y, z triples, u, v pairs, and
    // count triangles of three indices each in each table.
    void addPositions(const float* xyz, std::size_t count);
    void addNormals(const float* xyz, std::size_t count);
    void addTexCoords(const float* uv, std::size_t count);
    void addTriangles(const std::uint32_t* positions, const std::uint32_t* normals, const std::uint32_t* texCoords,
                      std::size_t count);
    // The material of each triangle, in the order they were added: 0 for
    // the mesh's own material, k for the file's k-th material name. Empty
    // (the default) means every triangle has the mesh's own; 2 bytes per
    // triangle otherwise.
    void setMaterials(std::vector<std::uint16_t> materials) { materials_ = std::move(materials); }
    // Drops the index tables nothing uses and releases spare capacity.
    void finish();
    void clear();

    // Builds the hierarchy over the triangles and puts them into its order.
    // Until it is built nearest finds nothing.
    // Builds on allowedThreads() threads.
    void buildHierarchy();
    // The nearest triangle the ray hits, with the earlier one winning at
    // equal distances: its index, with the hit in hit; -1 when none.
    std::int64_t nearest(const Ray& ray, Hit& hit) const;
    // The same among the hits keep(i, hit) keeps: a hit it refuses (a
    // triangle cut away there) is passed through, as if the triangle were
    // not there. keep is asked only for hits, not for every test.
    template <typename Keep>
    std::int64_t nearestKept(const Ray& ray, Hit& hit, Keep&& keep) const;
    // The box around every triangle; false when there are none.
    bool bounds(std::array<double, 3>& lo, std::array<double, 3>& hi) const;

    std::size_t triangleCount() const { return corners_.size() / 3; }
    std::size_t positionCount() const { return positions_.size() / 3; }
    std::size_t normalCount() const { return normals_.size() / 3; }
    std::size_t texCoordCount() const { return texCoords_.size() / 2; }
    bool empty() const { return corners_.empty(); }

    // Bounds of triangle i: exactly the smallest and largest of its corners'
    // coordinates.
    void bounds(std::size_t i, std::array<float, 3>& lo, std::array<float, 3>& hi) const;
    // How far outside its box a triangle's hit point may be found (the
    // rounding of o + t d); the hierarchy's boxes are widened by twice it.
    static double boxMargin(const std::array<float, 3>& lo, const std::array<float, 3>& hi);

    // The watertight test of triangle i (Woop, Benthin and Wald): the corners
    // are carried into the ray's frame, where the ray runs along z through
    // the origin, and the three edge functions are 2-D cross products. An
    // edge that two triangles share gives the same function with opposite
    // sign in both, bit for bit, and zero counts as inside for either sign,
    // so no ray slips between them. A hit with t >= 0 is returned; the
    // result's t is negative for a miss (and for a triangle behind the ray).
    // A hit point outside the triangle's box (by more than boxMargin) is a
    // miss: for rays edge-on to degenerate triangles t is rounding noise.
    Hit intersect(std::size_t i, const RayFrame& frame) const;

    // Unit plane normal of triangle i, (P1 - P0) x (P2 - P0) normalised; the
    // zero vector for a degenerate triangle.
    Vector3 planeNormal(std::size_t i) const;
    // The interpolated vertex normal at the hit, or false when the triangle
    // has no vertex normals (or they cancel out there).
    bool shadingNormal(std::size_t i, const Hit& hit, Vector3& normal) const;
    // The interpolated texture coordinate at the hit; (0, 0) without texture
    // coordinates.
    TexCoord2 texCoord(std::size_t i, const Hit& hit) const;
    // The directions on triangle i's plane in which its texture coordinates
    // rise, u and v, from its edges and the differences of their
    // coordinates (not of unit length); false when the triangle has no
    // texture coordinates or they give no frame (all on one line).
    bool texCoordDirections(std::size_t i, Vector3& alongU, Vector3& alongV) const;

    // The material number of triangle i (see setMaterials).
    std::uint16_t materialOf(std::size_t i) const { return materials_.empty() ? 0 : materials_[i]; }
    bool hasMaterials() const { return !materials_.empty(); }

    // For the preview: corner j of triangle i.
    const float* position(std::size_t i, int j) const { return &positions_[3 * corners_[3 * i + j]]; }
    // Null when the triangle has no vertex normals / texture coordinates.
    const float* normal(std::size_t i, int j) const;
    const float* texCoordAt(std::size_t i, int j) const;

    // The same positions, normals, texture coordinates and triangles.
    bool sameTriangles(const MeshTriangles& other) const {
        return positions_ == other.positions_ && normals_ == other.normals_ && texCoords_ == other.texCoords_ &&
               corners_ == other.corners_ && normalIndex_ == other.normalIndex_ && texIndex_ == other.texIndex_ &&
               materials_ == other.materials_;
    }

    // Bytes held by the arrays (their capacity) and the hierarchy.
    std::size_t memoryBytes() const;

private:
    std::vector<float> positions_;            // x, y, z per position
    std::vector<float> normals_;              // x, y, z per normal
    std::vector<float> texCoords_;            // u, v per texture coordinate
    std::vector<std::uint32_t> corners_;      // three position indices per triangle
    std::vector<std::uint32_t> normalIndex_;  // three per triangle, or empty when no triangle has normals
    std::vector<std::uint32_t> texIndex_;     // three per triangle, or empty when none has texture coordinates
    std::vector<std::uint16_t> materials_;    // one per triangle, or empty when all have the mesh's own
    bool anyNormals_ = false;
    bool anyTexCoords_ = false;
    WideBvh hierarchy_;
    bool built_ = false;
};

template <typename Keep>
std::int64_t MeshTriangles::nearestKept(const Ray& ray, Hit& hit, Keep&& keep) const {
    if (!built_ || empty()) return -1;
    const RayFrame frame(ray);
    WideBvh::RayData data;
    const WideBvh::Triple origin{ray.origin[0], ray.origin[1], ray.origin[2]};
    const WideBvh::Triple direction{ray.direction[0], ray.direction[1], ray.direction[2]};
    if (hierarchy_.empty() || !WideBvh::prepare(origin, direction, data)) {
        // Every triangle, with the file order deciding ties.
        std::int64_t best = -1;
        std::int64_t bestOrder = -1;
        for (std::size_t i = 0; i < triangleCount(); ++i) {
            const Hit h = intersect(i, frame);
            if (!(h.t >= 0) || !keep(i, h)) continue;
            const std::int64_t order = hierarchy_.empty() ? std::int64_t(i) : hierarchy_.idAt(static_cast<int>(i));
            if (best < 0 || h.t < hit.t || (h.t == hit.t && order < bestOrder)) {
                best = static_cast<std::int64_t>(i);
                bestOrder = order;
                hit = h;
            }
        }
        return best;
    }
    // The best hit is kept as it is found (improved follows the test of
    // the same triangle), rather than tested again at the end.
    Hit last;
    const WideBvh::Hit found = hierarchy_.nearest(
        data,
        [&](int, int slot) {
            last = intersect(static_cast<std::size_t>(slot), frame);
            if (last.t >= 0 && !keep(static_cast<std::size_t>(slot), last)) last.t = -1;
            return last.t;
        },
        [&](int, double) { hit = last; });
    if (found.id < 0) return -1;
    return found.slot;
}
