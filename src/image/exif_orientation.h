// The EXIF orientation of a picture: how the rows and columns a JPEG file
// stores are to be turned for the picture to stand as it was taken.
#pragma once

#include <cstddef>

// The orientation an EXIF block (the data of an APP1 segment after its
// "Exif\0\0" name) gives: 1 to 8, as the tag's values are defined (1 as
// stored, 2 mirrored left to right, 3 turned half round, 4 mirrored top to
// bottom, 5 mirrored along the main diagonal, 6 turned a quarter clockwise,
// 7 mirrored along the other diagonal, 8 turned a quarter counter-clockwise);
// 1 when the block holds none, or is cut short or malformed.
int exifOrientation(const unsigned char* block, std::size_t size);

// Writes into out the raster in (rows bottom-up, channels bytes a pixel, width
// x height pixels as stored) turned as orientation says; width and height
// become those of the turned picture (swapped for 5 to 8). out holds as many
// bytes as in and is another buffer.
void orientRaster(const unsigned char* in, unsigned char* out, int& width, int& height, int channels,
                  int orientation);
