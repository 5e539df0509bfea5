// The emissive shapes of a scene as area lights, for a path tracer's
// next-event estimation: gathered once when the integrator is made for a
// render, with their world placement, and sampled by point.
//
// Sampled are spheres (placed by transforms that keep them spheres: a
// rotation, a translation and one scale for all axes) and triangles, whose
// material emits, has no texture and no negative channel. Every other
// emissive surface (a sphere stretched into an ellipsoid, boxes, cones,
// cylinders, tori, planes, meshes, quadrics, a textured emitter) is found by
// the path's directions alone, and so is every shape of a material that any
// such surface wears: a material is either sampled on all its surfaces or on
// none, which lets a hit tell the density of the sampling from its material
// alone.
//
// An emitter is chosen with a chance proportional to its power (the mean of
// its emission's channels times its area). On a triangle the point is drawn
// uniformly by area, so its density per unit area is its material's emission
// over the total power, the same on every triangle of one material. On a
// sphere a direction is drawn uniformly in the cone the sphere fills as seen
// from the lit point, and the point is where it meets the sphere: no point
// is drawn on the far side, and the light is the same in every direction of
// the cone. So that a hit can tell its sphere, a material's surfaces are all
// triangles or all at most kMostSpheres spheres; a material on both kinds, or
// on more spheres, is not sampled.
//
// Cost: building walks the tree once (groups and instances, one matrix
// product per group) and keeps a few numbers per emitter and one entry per
// material; at most kMostEmitters emitters are kept (more, and none is
// sampled). Sampling a point is a binary search of the cumulative powers, a
// few multiplications and at most three square roots, a sine and a cosine;
// telling the density of a hit is a binary search of the sampled materials
// and, on spheres, a look at the material's spheres. Nothing is allocated
// after building.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "math/sampling.h"
#include "math/tuple.h"

class Material;
class ShapeGroup;

// A point drawn on an emitter.
struct EmitterPoint {
    Point3 position;
    Vector3 normal;  // unit, either side
    Color3 emission;
    // The chance of the point's direction per solid angle seen from the lit
    // point; 0 for no point (the lit point inside the sphere, say).
    double density = 0.0;
};

class Emitters {
public:
    // The emitters reachable from `root` (linked).
    explicit Emitters(const ShapeGroup& root);

    bool empty() const { return emitters_.empty(); }
    std::size_t size() const { return emitters_.size(); }

    // A point, seen from `from`, of the emitter chosen by `choice` in
    // [0, 1), at `cell` of the unit square. Only when not empty.
    EmitterPoint sample(const Point3& from, double choice, const SamplePoint2& cell) const;
    // The chance per solid angle with which sample, seen from `from`, draws
    // the point `hit` of a surface of `material` whose unit normal is
    // `normal`: 0 when its surfaces are not sampled.
    double density(const Material* material, const Point3& from, const Point3& hit, const Vector3& normal) const;

    static constexpr std::size_t kMostEmitters = 1u << 20;
    static constexpr std::size_t kMostSpheres = 16;

    enum class Kind { kSphere, kTriangle };
    struct Emitter {
        Kind kind;
        const Material* material;
        Point3 a;  // the sphere's centre, or the triangle's first vertex
        Vector3 b;  // the triangle's edges from a
        Vector3 c;
        double radius;  // the sphere's
    };
    // What a sampled material's surfaces are.
    struct Sampled {
        const Material* material;
        double areaDensity;  // triangles: the density of a point per unit area
        double chance;       // spheres: the chance of each sphere per unit power
        std::size_t spheres[kMostSpheres];  // spheres: their places
        std::size_t sphereCount;  // 0 for triangles
    };

private:
    std::vector<Emitter> emitters_;
    std::vector<double> cumulative_;  // the powers summed up to each emitter
    double total_ = 0.0;  // the power of all emitters
    // Sampled materials, ordered by address.
    std::vector<Sampled> sampled_;

    const Sampled* find(const Material* material) const;
    // Sphere i's density per solid angle seen from `from`, and its cone.
    double sphereDensity(std::size_t i, const Point3& from) const;
};
