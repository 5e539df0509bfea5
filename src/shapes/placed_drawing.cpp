/*
 * Applies a material and a pushed, translated matrix on construction and unwinds both on
 * destruction, so nested objects must end innermost first.
 */
#include "shapes/placed_drawing.h"

#include <GL/gl.h>

#include "model/material.h"

PlacedDrawing::PlacedDrawing(const Material& material, const Point3& centre) : material_(material) {
    material_.setupOpenGL();
    glPushMatrix();
    glTranslatef(static_cast<float>(centre[0]), static_cast<float>(centre[1]), static_cast<float>(centre[2]));
}

PlacedDrawing::~PlacedDrawing() {
    // Pops the current mode's stack, so the matrix mode must match the constructor's.
    glPopMatrix();
    material_.teardownOpenGL();
    glDisable(GL_TEXTURE_2D);
}
