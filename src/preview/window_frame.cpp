/*
 * Holds the state changes made around a frame; beginFrame leaves the matrices alone, while
 * setUpImageFrame replaces both projection and view, so a scene drawn afterwards has to set its
 * own.
 */
#include "preview/window_frame.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "lexer/report.h"

void setUpWindowState() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    // Scaling in the modelview matrix also stretches normals, which would falsify the lighting.
    glEnable(GL_NORMALIZE);
    glDisable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void beginFrame() {
    // Reading the error also clears it, so it is reported once.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        const GLubyte* text = gluErrorString(error);
        report::note("OpenGL error: ", text ? reinterpret_cast<const char*>(text) : "unknown error", "\n");
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void setUpImageFrame(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, with (0, 0) at the lower left.
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void setViewport(int width, int height) { glViewport(0, 0, width, height); }
