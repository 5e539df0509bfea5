/*
 * Rebuilds the picture plane from the camera, casts one ray from the eye and turns the hit into a
 * point and its depth along the viewing direction.
 */
#include "scene/surface_under.h"

#include "model/camera.h"
#include "model/intersection.h"
#include "model/ray.h"
#include "scene/group.h"
#include "scene/ray_file.h"

bool surfaceUnder(const RayFile& scene, const Camera& camera, int width, int height, double x, double y,
                  SurfaceUnder& found) {
    if (width <= 0 || height <= 0 || !camera.seesImage(width, height)) return false;
    const Point3& eye = camera.position();
    const Point3 centre = eye + camera.direction() * camera.imagePlaneDistance(width, height);
    const Point3 topLeft = centre + camera.up() * (height / 2.0) - camera.right() * (width / 2.0);
    const Point3 pixel = topLeft + camera.right() * x - camera.up() * y;

    Intersection rec;
    rec.ray.setOrigin(eye);
    rec.ray.setDirection(Vector3(eye, pixel));
    // Copied first because intersect may change rec, and pointAt needs the ray as cast.
    const Ray ray = rec.ray;
    const double t = scene.root().intersect(rec);
    // Negated so that a NaN distance counts as a miss.
    if (!(t > kRayEpsilon) || rec.material == nullptr) return false;
    found.point = ray.pointAt(t);
    found.depth = Vector3(eye, found.point).dot(camera.direction());
    return found.depth > 0.0;
}
