// What the image fuzz targets do with an image that loaded: read every kind
// of position through getPixel and sample, so reads of bad memory are seen
// by the sanitizers, and check that writing it and reading it back in the
// same format gives the same image.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

#include "image/image.h"

namespace fuzz {

inline volatile double imageSink = 0.0;

inline void use(const Image::Pixel& p) {
    imageSink = imageSink + p[0] + p[1] + p[2] + p[3];
}

// Samples a valid image at the corners, the edges, between pixels and far
// outside.
inline void probe(const Image& image) {
    if (!image.isValid()) return;
    const int w = image.width();
    const int h = image.height();
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    const int xs[] = {0, 1, w / 2, w - 1, w, w + 1, -1, kMin, kMax};
    const int ys[] = {0, 1, h / 2, h - 1, h, h + 1, -1, kMin, kMax};
    for (int x : xs)
        for (int y : ys) use(image.getPixel(x, y));

    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double fxs[] = {0.0, 0.5, w / 2.0, w - 1.0, w - 0.5, w - 1e-9, double(w), w + 0.5, -0.5, -1.0,
                          -1e-9, 2147483646.5, -2147483646.5, 1e300, -1e300, kInf, -kInf, nan};
    const double fys[] = {0.0, 0.5, h / 2.0, h - 1.0, h - 0.5, h - 1e-9, double(h), h + 0.5, -0.5, -1.0,
                          -1e-9, 2147483646.5, -2147483646.5, 1e300, -1e300, kInf, -kInf, nan};
    for (double x : fxs)
        for (double y : fys) use(image.sample(x, y));
}

// A valid image survives writing with write and reading back with read
// (a format's writer and reader: members of Image, or callables taking the
// image and the stream) unchanged; anything else aborts.
template <typename Write, typename Read>
void checkRoundTrip(const Image& image, Write write, Read read) {
    if (!image.isValid()) return;
    std::stringstream file;
    if (std::invoke(write, image, file) != 0) std::abort();
    Image again(1, 1);
    file.seekg(0);
    if (std::invoke(read, again, file) != 0) std::abort();
    if (again.width() != image.width() || again.height() != image.height() ||
        again.channels() != image.channels() || again.byteCount() != image.byteCount() ||
        std::memcmp(again.data(), image.data(), image.byteCount()) != 0)
        std::abort();
}

}  // namespace fuzz
