// The record a ray carries through the scene tree: the ray in the frame of
// the node it is handed to, and what the nearest surface hit left in it.
#pragma once

#include <array>

#include "math/tuple.h"
#include "model/ray.h"
#include "model/ray_differential.h"

class Material;

// Secondary and shadow rays start this far along the normal from a hit, and
// hits at this distance or closer to a ray's origin count as misses.
constexpr double kRayEpsilon = 0.00001;

struct Intersection {
    Ray ray;                             // set by the caller before intersect
    Point3 hitPoint;                     // written by the shape on a hit
    Vector3 normal;                      // unit normal at hitPoint
    const Material* material = nullptr;  // not owned; the scene owns materials
    TexCoord2 texCoord;                  // where the shape computes one
    bool entering = false;               // true when the ray arrives from outside
    // With a differential, a textured or bump-mapped shape writes whether
    // it measured the hit's texture footprint, and in texMoves how far the
    // texture coordinate moves towards the neighbours' hits on the surface's
    // tangent plane: du and dv towards x, then du and dv towards y.
    bool texFootprint = false;
    std::array<float, 4> texMoves{};
    // Set by the caller when the ray carries its neighbours (filtered
    // texture lookups); groups hand their children a copy in their frame.
    const RayDifferential* differential = nullptr;
};
