// Tuples of a size no OpenGL call takes are reported, not sent; no call is
// made, so this runs without a window.
#include "preview/gl_tuples.h"

#include <gtest/gtest.h>

#include "support/capture.h"

namespace {

TEST(GlTuples, UnsupportedSizesReportInsteadOfEmitting) {
    CaptureStderr err;
    emitOpenGL(Vector<double, 2>(1, 2));
    emitOpenGL(Color<double, 4>(1, 2, 3, 4));
    emitOpenGL(Point<double, 1>(1));
    EXPECT_EQ(err.text(),
              "glNormal* doesn't support 2 arguments\n\n"
              "glColor* doesn't support 4 arguments\n\n"
              "glVertex* doesn't support 1 arguments\n\n");
}

}  // namespace
