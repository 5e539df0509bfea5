// The GLU quadric objects shared by every sphere, cylinder and cone of the
// preview. Each is created on first use and lives until the process ends.
#pragma once

#include <GL/glu.h>

GLUquadric* sphereQuadric();
GLUquadric* cylinderQuadric();
GLUquadric* coneQuadric();
