// OpenGL emission and the messages of the tuple arithmetic. The messages are
// notes (lexer/report.h) on the thread's diagnostic stream, so a render can
// keep them in row order.
#include "math/tuple.h"

#include <GL/gl.h>

#include <ostream>

#include "lexer/report.h"

static void reportUnsupported(const char* call, int n) {
    report::note(call, "* doesn't support ", n, " arguments\n\n");
}

static GLfloat f(double v) { return static_cast<GLfloat>(v); }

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

void reportDivideByZero() { report::note("cannot divide by zero \n"); }

void reportNormalizeZero() { report::note("Cannot normalize 0-length vector \n"); }

void reportNormalizedCopyZero() { report::note("Warning:  cannot normalize zero length vector."); }
