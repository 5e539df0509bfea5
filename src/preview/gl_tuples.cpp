/*
 * Passes arrays of doubles to OpenGL's immediate mode in single precision, picking the call by the
 * number of components. A count that has no matching call is reported as a note and sends nothing
 * to OpenGL, so a vertex is dropped while a normal, texture coordinate or colour keeps its
 * previous value.
 */
#include "preview/gl_tuples.h"

#include <GL/gl.h>

#include "lexer/report.h"

namespace {

void reportUnsupported(const char* call, int n) {
    report::note(call, "* doesn't support ", n, " arguments\n\n");
}

GLfloat f(double v) { return static_cast<GLfloat>(v); }

}  // namespace

// v must hold at least n values. With two, OpenGL itself takes z = 0 and w = 1.
void emitGLVertex(const double* v, int n) {
    switch (n) {
    case 2: glVertex2f(f(v[0]), f(v[1])); break;
    case 3: glVertex3f(f(v[0]), f(v[1]), f(v[2])); break;
    case 4: glVertex4f(f(v[0]), f(v[1]), f(v[2]), f(v[3])); break;
    default: reportUnsupported("glVertex", n); break;
    }
}

void emitGLNormal(const double* v, int n) {
    if (n == 3)
        glNormal3f(f(v[0]), f(v[1]), f(v[2]));
    else
        reportUnsupported("glNormal", n);
}

void emitGLTexCoord(const double* v, int n) {
    switch (n) {
    case 1: glTexCoord1f(f(v[0])); break;
    case 2: glTexCoord2f(f(v[0]), f(v[1])); break;
    case 3: glTexCoord3f(f(v[0]), f(v[1]), f(v[2])); break;
    case 4: glTexCoord4f(f(v[0]), f(v[1]), f(v[2]), f(v[3])); break;
    default: reportUnsupported("glTexCoord", n); break;
    }
}

void emitGLColor(const double* v, int n) {
    if (n == 3)
        glColor3f(f(v[0]), f(v[1]), f(v[2]));
    else
        reportUnsupported("glColor", n);
}
