// The record a ray carries through the scene tree: the ray in the frame of
// the node it is handed to, and what the nearest surface hit left in it.
#pragma once

#include "math/tuple.h"
#include "model/ray.h"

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
};
