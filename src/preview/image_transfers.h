// An image's raster to and from OpenGL: drawn into the window, read back
// from it, uploaded as the bound texture. Byte alignment 1; a grey image
// goes as luminance, a colour one as RGB; an image without a raster (or of
// another channel count) transfers nothing. They need a current context.
#pragma once

class Image;

void drawPixels(const Image& image);
void readPixels(Image& image);
void texImage(const Image& image);
