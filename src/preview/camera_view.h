// The camera on OpenGL's matrices: a perspective projection and a look-at
// view on the current matrix.
#pragma once

class Camera;

// Vertical field of view twice the camera's half-height angle for the
// window's picture size, its aspect ratio, near plane 0.1, far plane 500.
void applyProjection(const Camera& camera);
// From the eye towards eye + direction, with the camera's up vector.
void applyView(const Camera& camera);
