// The window's OpenGL state outside the drawing of a scene: the state the
// window starts with, the start of each frame, the traced image drawn over
// the whole window, and the viewport. Each needs the window's context.
#pragma once

// Black clear colour, smooth shading, the depth test, normalised normals, no
// face culling, two-sided lighting with a distant viewer, and the identity
// on the modelview matrix.
void setUpWindowState();
// Writes "OpenGL error: " and the description of a pending error (and goes
// on), then clears the colour and depth buffers.
void beginFrame();
// An orthographic projection of width x height with the identity view, for
// an image's pixels drawn from the window's lower left corner
// (preview/image_transfers.h).
void setUpImageFrame(int width, int height);
void setViewport(int width, int height);
