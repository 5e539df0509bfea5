/*
 * Multiplies the camera's projection and its viewing transform onto whichever OpenGL matrix is
 * current. Neither function selects or resets a matrix, so the caller must do both first, as
 * drawScene does with GL_PROJECTION and then GL_MODELVIEW.
 */
#include "preview/camera_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "model/camera.h"
#include "model/settings.h"

void applyProjection(const Camera& camera) {
    // A window height of 0 (a minimised window) has no aspect ratio; draw
    // square rather than hand OpenGL an infinite one.
    double aspect = 1.0;
    if (renderOptions != nullptr && renderOptions->height > 0)
        aspect = static_cast<double>(renderOptions->width) / static_cast<double>(renderOptions->height);
    const double halfAngle = renderOptions != nullptr && renderOptions->width > 0 && renderOptions->height > 0
                                 ? camera.halfHeightAngle(renderOptions->width, renderOptions->height)
                                 : camera.halfHeightAngle();
    // gluPerspective wants the full vertical angle in degrees: a half angle of 20 gives 40, and an
    // 800 by 600 picture an aspect of 1.333.
    gluPerspective(2.0 * halfAngle, aspect, 0.1, 500.0);
}

void applyView(const Camera& camera) {
    const Point3& position = camera.position();
    const Vector3& direction = camera.direction();
    const Vector3& up = camera.up();
    const Point3 centre = position + direction;
    gluLookAt(position[0], position[1], position[2], centre[0], centre[1], centre[2], up[0], up[1], up[2]);
}
