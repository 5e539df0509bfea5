/*
 * Passes the image's own buffer to OpenGL, which reads it or writes into it directly, so the
 * raster must hold width x height x channels bytes in tightly packed rows; OpenGL takes the first
 * row as the bottom one.
 */
#include "preview/image_transfers.h"

#include <GL/gl.h>

#include "image/image.h"

namespace {

// GL_LUMINANCE or GL_RGB for the channel count, 0 for anything else.
GLenum pixelFormat(int channels) {
    if (channels == 1) return GL_LUMINANCE;
    if (channels == 3) return GL_RGB;
    return 0;
}

}  // namespace

void drawPixels(const Image& image) {
    // With OpenGL's default alignment of 4, each 15-byte row of a 5-pixel RGB image would be
    // stepped over as 16 bytes and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = pixelFormat(image.channels());
    if (format == 0 || image.data() == nullptr) return;
    glDrawPixels(image.width(), image.height(), format, GL_UNSIGNED_BYTE, image.data());
}

void readPixels(Image& image) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLenum format = pixelFormat(image.channels());
    if (format == 0 || image.data() == nullptr) return;
    glReadPixels(0, 0, image.width(), image.height(), format, GL_UNSIGNED_BYTE, image.data());
}

void texImage(const Image& image) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum format = pixelFormat(image.channels());
    if (format == 0 || image.data() == nullptr) return;
    // Replaces level 0 of whichever texture is bound, so the caller binds its own first.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.width(), image.height(), 0, format,
                 GL_UNSIGNED_BYTE, image.data());
}
