// Writes the small BMP textures and bump maps that the example scenes use,
// with the program's own image raster and BMP writer:
//   checker.bmp  64 x 64 two-tone checkerboard (8 x 8 squares)
//   bands.bmp    128 x 64 warm latitude bands with a wavy edge, for spheres
//   tiles.bmp    64 x 64 grey height map of rounded tiles, as a bump map
//   wood.bmp     64 x 64 rings of light and dark wood
//   uvgrid.bmp   128 x 128 labelled grid of 4 x 4 cells for reading texture
//                coordinates: red grows with u (to the right), green with v
//                (upwards), blue tells the checker apart; the cell in column
//                i and row j (from the bottom left) carries i + 1 white dots
//                along its bottom edge and j + 1 along its left edge
// Usage: make_textures <output directory>
#include <cmath>
#include <iostream>
#include <string>

#include "image/image.h"

namespace {

constexpr double kPi = 3.141592653589793;

int save(const Image& image, const std::string& dir, const char* name) {
    const std::string path = dir + "/" + name;
    return image.save(path.c_str());
}

void checker(Image& image) {
    const double light[3] = {0.92, 0.90, 0.84};
    const double dark[3] = {0.18, 0.20, 0.26};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, ((x / 8 + y / 8) % 2) ? dark : light);
}

void bands(Image& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double u = x / double(image.width());
            const double v = y / double(image.height());
            const double wave = 0.5 + 0.5 * std::sin(v * 9.0 * kPi + 0.8 * std::sin(u * 4.0 * kPi));
            const double rgb[3] = {0.55 + 0.4 * wave, 0.30 + 0.35 * wave, 0.15 + 0.15 * (1.0 - wave)};
            image.setPixel(x, y, rgb);
        }
}

void tiles(Image& image) {
    const int tile = 16;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double fx = (x % tile + 0.5) / tile - 0.5;
            const double fy = (y % tile + 0.5) / tile - 0.5;
            const double r = std::sqrt(fx * fx + fy * fy) * 2.0;
            const double h = r < 1.0 ? std::cos(r * kPi / 2.0) : 0.0;
            const double grey[3] = {h, h, h};
            image.setPixel(x, y, grey);
        }
}

void wood(Image& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double cx = x - image.width() * 0.3;
            const double cy = y - image.height() * 1.4;
            const double ring = 0.5 + 0.5 * std::sin(std::sqrt(cx * cx + cy * cy) * 0.9 + 0.3 * std::sin(x * 0.4));
            const double rgb[3] = {0.45 + 0.3 * ring, 0.25 + 0.2 * ring, 0.10 + 0.08 * ring};
            image.setPixel(x, y, rgb);
        }
}

// Cell (i, j) counts from the image's bottom left corner, where (u, v) is
// (0, 0); image rows count from the top.
void uvGrid(Image& image) {
    const int cells = 4;
    const int side = image.width() / cells;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int row = image.height() - 1 - y;  // from the bottom
            const int i = x / side;
            const int j = row / side;
            const int cx = x % side;
            const int cy = row % side;
            double rgb[3] = {(i + 0.5) / cells, (j + 0.5) / cells, (i + j) % 2 ? 0.15 : 0.6};
            // Dots of 3 x 3 pixels, 5 pixels apart, 2 pixels in from the edges.
            const bool bottomDot = cy >= 2 && cy < 5 && cx >= 6 && (cx - 6) % 5 < 3 && (cx - 6) / 5 <= i;
            const bool leftDot = cx >= 2 && cx < 5 && cy >= 6 && (cy - 6) % 5 < 3 && (cy - 6) / 5 <= j;
            if (bottomDot || leftDot) rgb[0] = rgb[1] = rgb[2] = 1.0;
            image.setPixel(x, y, rgb);
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_textures <output directory>" << std::endl;
        return 1;
    }
    const std::string dir = argv[1];
    Image checkerImage(64, 64), bandsImage(128, 64), tilesImage(64, 64), woodImage(64, 64), gridImage(128, 128);
    checker(checkerImage);
    bands(bandsImage);
    tiles(tilesImage);
    wood(woodImage);
    uvGrid(gridImage);
    int status = 0;
    status |= save(checkerImage, dir, "checker.bmp");
    status |= save(bandsImage, dir, "bands.bmp");
    status |= save(tilesImage, dir, "tiles.bmp");
    status |= save(woodImage, dir, "wood.bmp");
    status |= save(gridImage, dir, "uvgrid.bmp");
    return status == 0 ? 0 : 1;
}
