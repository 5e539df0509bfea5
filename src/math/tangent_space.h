// Tangent space: the frame a normal map's texels are given in, built on a
// surface from its normal and the directions in which its texture
// coordinates rise, and the turn of a normal by one texel of such a map.
//
// The map follows the common convention (that of OBJ exporters and of
// glTF): red is along rising u, green along rising v, blue along the
// normal, each channel c standing for 2c - 1, so (0.5, 0.5, 1) leaves the
// normal as it is.
#pragma once

#include "math/tuple.h"

struct TangentFrame {
    Vector3 tangent;    // along rising u, perpendicular to the normal
    Vector3 bitangent;  // along rising v, perpendicular to both
    Vector3 normal;
};

// The frame around the unit normal: the tangent is alongU made
// perpendicular to the normal (Gram-Schmidt) and of unit length, the
// bitangent normal x tangent, turned to the side alongV points to (texture
// coordinates that run mirrored give a left-handed frame, as the map was
// painted). Where alongU gives no direction (texture coordinates that do
// not change across a triangle, or none: pass zero vectors), the tangent
// is frameAround(normal).u (math/sampling.h), the same for every face of
// one plane. A few dozen operations, nothing allocated.
TangentFrame tangentFrame(const Vector3& normal, const Vector3& alongU, const Vector3& alongV);

// The direction a channel value c in [0, 1] of a normal map stands for.
inline double texelComponent(double c) { return 2.0 * c - 1.0; }

// The unit normal (x, y, z) in tangent space stands for in the frame: x
// along the tangent, y along the bitangent, z along the normal. A vector
// that is no direction (a mid-grey texel) leaves the frame's normal.
Vector3 fromTangentSpace(const TangentFrame& frame, double x, double y, double z);
