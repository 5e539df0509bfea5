// The GLU quadric objects shared by every sphere, cylinder and cone of the
// preview. Each is created on first use and lives until the process ends.
#pragma once

#include <GL/glu.h>

GLUquadric* sphereQuadric();
GLUquadric* cylinderQuadric();
GLUquadric* coneQuadric();

// Sets a quadric up for a filled, outward-facing, smoothly shaded surface
// and, when `textured`, switches on its texture coordinates and
// GL_TEXTURE_2D. Texture coordinates, once on, stay on for that quadric.
void prepareQuadric(GLUquadric* quadric, bool textured);
