/*
 * Applies the material first and the translation second, then undoes them in reverse.
 */
#include "preview/placed_drawing.h"

#include <GL/gl.h>

#include "preview/preview_drawer.h"

PlacedDrawing::PlacedDrawing(PreviewDrawer& drawer, const Material& material, const Point3& centre)
    : drawer_(drawer), material_(material) {
    drawer_.setupMaterial(material_);
    glPushMatrix();
    glTranslatef(static_cast<float>(centre[0]), static_cast<float>(centre[1]), static_cast<float>(centre[2]));
}

PlacedDrawing::~PlacedDrawing() {
    // Pops the modelview matrix pushed by the constructor, so drawing code must leave that matrix
    // mode current.
    glPopMatrix();
    drawer_.teardownMaterial(material_);
    glDisable(GL_TEXTURE_2D);
}
