// The emissive shapes of a scene as area lights, for a path tracer's
// next-event estimation: gathered once per prepared scene (a batch render's
// integrator, or the live view's scene until it changes), with their world
// placement, and sampled by point.
//
// Sampled are spheres (placed by transforms that keep them spheres: a
// rotation, a translation and one scale for all axes), triangles, the six
// faces of boxes and the triangles of meshes, under any group transforms,
// whose material emits, has no negative channel, has no texture unless it
// is worn by triangles and meshes alone (a texture filters the light of the
// point drawn, as it filters a hit's, at the point's texture coordinate),
// and, while
// bump maps are on, no bump map on a shape that uses it, and on a mesh no
// normal map and no cut-out map. Every other
// emissive surface (a sphere stretched into an ellipsoid, cones, cylinders,
// tori, planes, quadrics, a textured sphere or box) is found by the path's
// directions alone, and so is every shape of a material that any such
// surface wears: a material is either sampled on all its surfaces or on
// none, which lets a hit tell the density of the sampling from its
// material alone.
//
// An emitter is chosen with a chance proportional to its power (the mean of
// its emission's channels times its area, a texture not counted); a mesh is one emitter, whose
// triangles are chosen again by their power from a table of its own, and a
// box is three emitters, one per pair of opposite faces. On a triangle the
// point is drawn uniformly by area, so its density per unit area is its
// material's emission over the total power, the same on every triangle of
// one material. Of a box's pair of faces the one whose outer side the lit
// point sees is drawn (from outside the box no point sees both, and the
// inner sides are hidden by the box itself), or either by half when the
// point lies between their planes, then a point uniformly by area: twice
// that density where the point sees the face's outer side, once where it
// does not, which a hit tells by whether its ray enters. On a sphere a direction is
// drawn uniformly in the cone the sphere fills as seen from the lit point,
// and the point is where it meets the sphere: no point is drawn on the far
// side, and the light is the same in every direction of the cone. So that a
// hit can tell its sphere, a material's surfaces are all triangles (of
// triangles and meshes), all boxes or all at most kMostSpheres spheres; a
// material on two kinds, or on more spheres, is not sampled.
//
// Cost: building walks the tree once (groups and instances, one matrix
// product per group) and keeps a few numbers per emitter (about 150 bytes;
// three per box), one entry per material, and per placed mesh its two
// matrices and 12 bytes per emissive triangle (its number and its summed
// power). At most kMostEmitters emitters and kMostMeshTriangles mesh
// triangles are kept (more, and none is sampled). Sampling a point is a
// binary search of the cumulative powers (two for a mesh), a few
// multiplications and at most three square roots, a sine and a cosine;
// telling the density of a hit is a binary search of the sampled materials
// and, on spheres, a look at the material's spheres. Nothing is allocated
// after building.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "math/matrix.h"
#include "math/sampling.h"
#include "math/tuple.h"

class Material;
class Mesh;
class ShapeGroup;

// A point drawn on an emitter.
struct EmitterPoint {
    Point3 position;
    Vector3 normal;  // unit, either side
    Color3 emission;  // the material's emissive colour
    // The material's texture, when it has one, filters the emission at the
    // point's texture coordinate, as it does at a hit there.
    const Material* material = nullptr;
    TexCoord2 texCoord;
    // The chance of the point's direction per solid angle seen from the lit
    // point; 0 for no point (the lit point inside the sphere, say).
    double density = 0.0;
    // The density as density() tells it for a path's ray that meets the
    // point: the same, but on a smooth mesh its cosine is the one with the
    // interpolated normal the hit carries, so that the two weights of the
    // point sum to one.
    double hitDensity = 0.0;
};

class Emitters {
public:
    // The emitters reachable from `root` (linked). With `bumpMaps` set the
    // materials whose bump maps turn their shapes' normals are not sampled
    // (a hit's normal would not be the surface's).
    explicit Emitters(const ShapeGroup& root, bool bumpMaps = false);

    bool empty() const { return emitters_.empty(); }
    std::size_t size() const { return emitters_.size(); }

    // A point, seen from `from`, drawn by `numbers` of the unit square:
    // numbers.x chooses the emitter (and a mesh's triangle), and what is
    // left of it within the chosen one's share is, with numbers.y, the point
    // on it; so points spread evenly over the square spread evenly over
    // all the emitters together. Only when not empty.
    EmitterPoint sample(const Point3& from, const SamplePoint2& numbers) const;
    // The chance per solid angle with which sample, seen from `from`, draws
    // the point `hit` of a surface of `material` whose unit normal is
    // `normal`, reached by a ray from `from` that enters the shape there
    // (`entering`, as the hit tells it): 0 when its surfaces are not sampled.
    double density(const Material* material, const Point3& from, const Point3& hit, const Vector3& normal,
                   bool entering) const;

    static constexpr std::size_t kMostEmitters = 1u << 20;
    static constexpr std::size_t kMostMeshTriangles = 1u << 22;
    static constexpr std::size_t kMostSpheres = 16;

    enum class Kind { kSphere, kTriangle, kBoxFaces, kMesh };
    struct Emitter {
        Kind kind;
        const Material* material;  // null for a mesh: its triangles have their own
        Point3 a;  // the sphere's centre, the triangle's first vertex, or a corner of a box's face
        Vector3 b;  // the triangle's or face's edges from a
        Vector3 c;
        Vector3 across;  // a box's faces: from the face at a to the opposite one, inwards
        const TexCoord2* texCoords;  // a triangle's three, when its material has a texture; else null
        double radius;  // the sphere's
        std::size_t mesh;  // a mesh's place in meshes_
    };
    // A placed mesh's emissive triangles.
    struct MeshEmitter {
        const Mesh* mesh;
        Matrix toWorld;
        Matrix normalToWorld;  // the cofactors of toWorld: normals up to their length
        std::vector<std::uint32_t> index;  // the sampled triangles' numbers
        std::vector<double> cumulative;    // their powers summed up to each
    };
    // What a sampled material's surfaces are.
    struct Sampled {
        const Material* material;
        double areaDensity;  // triangles and boxes: the density of a point per unit area, boxes' from inside
        double chance;       // spheres: the chance of each sphere per unit power
        std::size_t spheres[kMostSpheres];  // spheres: their places
        std::size_t sphereCount;  // 0 for triangles and boxes
        bool boxes;  // the surfaces are boxes' faces
    };

private:
    std::vector<Emitter> emitters_;
    std::vector<MeshEmitter> meshes_;
    std::vector<double> cumulative_;  // the powers summed up to each emitter
    double total_ = 0.0;  // the power of all emitters
    // Sampled materials, ordered by address.
    std::vector<Sampled> sampled_;

    const Sampled* find(const Material* material) const;
    // Sphere i's density per solid angle seen from `from`, and its cone.
    double sphereDensity(std::size_t i, const Point3& from) const;
    // A point of the placed mesh, the triangle chosen by `target` in
    // [0, the mesh's power), the rest of it and `y` the point on it.
    EmitterPoint meshPoint(const MeshEmitter& mesh, const Point3& from, double target, double y) const;
};
