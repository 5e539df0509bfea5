// The surface seen at a point of the picture: for the window's focusing on
// what lies under the pointer and turning about it.
#pragma once

#include "math/tuple.h"

class Camera;
class RayFile;

struct SurfaceUnder {
    Point3 point;  // the nearest surface hit along the pinhole ray there
    // How far that point lies ahead of the eye along the viewing direction:
    // the focal distance that makes it sharp.
    double depth = 0.0;
};

// Casts the pinhole ray of the camera through the point (x, y) of a picture
// of width x height pixels, in pixels from its top left corner (a pixel's
// centre is at +0.5), as the renderer lays out the picture. False when the
// camera sees no picture or the ray hits nothing. Reads the scene only.
bool surfaceUnder(const RayFile& scene, const Camera& camera, int width, int height, double x, double y,
                  SurfaceUnder& found);
