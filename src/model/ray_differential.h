// The rays through the neighbouring pixels that a camera ray carries with it
// when texture lookups are filtered (-f): where they meet the surface at a
// hit tells how much of the texture the pixel covers there. Carried on
// through perfect mirrors and refraction as for a surface that is flat about
// the hit (its curvature is not followed). Cost per carried hit: two
// ray-plane intersections; per mirrored or refracted ray a few dozen
// operations more; nothing allocated.
#pragma once

#include "math/tuple.h"

// The neighbours a step along the picture's rows (x) and down its columns
// (y), in the frame of the node the ray is handed to, like the ray itself.
// The directions need not be unit length.
struct RayDifferential {
    Point3 xOrigin;
    Vector3 xDirection;
    Point3 yOrigin;
    Vector3 yDirection;
    // Set where the neighbours were lost on the way (they missed the
    // surface a mirror or refraction carried them through): the footprint
    // reaches past any texture.
    bool unbounded = false;
};

// Where the neighbours meet the plane through p with the given normal.
// False when either runs parallel to the plane, meets it behind its start
// or beyond any sensible number (the footprint then reaches past any
// texture).
bool neighbourHits(const RayDifferential& differential, const Point3& p, const Vector3& normal, Point3& atX,
                   Point3& atY);

// The neighbours of the ray mirrored at p, whose normal faces the incoming
// ray; where they miss the plane at p (or came unbounded), out is unbounded.
void mirroredDifferential(const RayDifferential& in, const Point3& p, const Vector3& normal, RayDifferential& out);

// The neighbours of the ray refracted at p: incoming is the incoming ray's
// unit direction, transmitted the refracted ray's, eta the ratio of the
// refractive index on the incoming side to the one beyond, normal facing
// the incoming ray; where they miss the plane at p (or came unbounded), out
// is unbounded.
void refractedDifferential(const RayDifferential& in, const Point3& p, const Vector3& normal,
                           const Vector3& incoming, const Vector3& transmitted, double eta, RayDifferential& out);
