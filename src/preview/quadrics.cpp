// One quadric per kind of round shape, made when the preview first draws
// that kind. They are deliberately never freed: the drawing state they carry
// (draw style, normals, texture generation) is shared by all shapes of the
// kind for the rest of the run.
#include "preview/quadrics.h"

GLUquadric* sphereQuadric() {
    static GLUquadric* const quadric = gluNewQuadric();
    return quadric;
}

GLUquadric* cylinderQuadric() {
    static GLUquadric* const quadric = gluNewQuadric();
    return quadric;
}

GLUquadric* coneQuadric() {
    static GLUquadric* const quadric = gluNewQuadric();
    return quadric;
}

void prepareQuadric(GLUquadric* quadric, bool textured) {
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    if (textured) {
        gluQuadricTexture(quadric, GL_TRUE);
        glEnable(GL_TEXTURE_2D);
    }
}
