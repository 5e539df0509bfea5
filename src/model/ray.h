// A ray: an origin and a direction that is unit length whenever it was set
// through setDirection, the two-argument constructor or copy construction.
#pragma once

#include "math/tuple.h"

class Ray {
public:
    Point3 origin;
    Vector3 direction;

    Ray() = default;
    // Normalises the direction.
    Ray(const Point3& origin, const Vector3& direction);
    // Copies the origin and copies and normalises the direction.
    Ray(const Ray& other);
    // Plain assignment copies both fields as they are.
    Ray& operator=(const Ray& other) = default;

    void setOrigin(const Point3& p) { origin = p; }
    // Assigns v and normalises it in place (a zero vector stays zero and
    // the normalisation reports it).
    void setDirection(const Vector3& v);
    Point3 pointAt(double t) const;
};
