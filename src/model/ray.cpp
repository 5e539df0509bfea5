// Ray construction and evaluation.
#include "model/ray.h"

Ray::Ray(const Point3& origin, const Vector3& direction) : origin(origin), direction(direction) {
    this->direction.normalize();
}

// Normalises again because other's public direction may have been set directly to any length.
Ray::Ray(const Ray& other) : origin(other.origin), direction(other.direction) {
    direction.normalize();
}

void Ray::setDirection(const Vector3& v) {
    direction = v;
    direction.normalize();
}

// For a unit direction, t is the distance from origin.
Point3 Ray::pointAt(double t) const { return origin + direction * t; }
