// Fuzz target for the BMP reader: the input is an image file. It is read
// twice, from memory with readBMP and from a file with load (the path that
// textures take), and a valid result is sampled at the corners, the edges,
// between pixels and far outside, then written and read back, which must
// give the same image.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image/image.h"

namespace {

using fuzz::tempDirectory;

std::string imagePath() {
    return tempDirectory() + "/input.bmp";
}

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    fuzz::makeTempDirectory("qv-bmp-fuzz");
    return true;
}

// Touches every channel so reads of bad memory are seen by the sanitizers.
volatile double sink = 0.0;
void use(const Image::Pixel& p) {
    sink = sink + p[0] + p[1] + p[2] + p[3];
}

void probe(const Image& image) {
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

// A valid image survives writing and reading back unchanged.
void roundTrip(const Image& image) {
    if (!image.isValid()) return;
    std::stringstream file;
    if (image.writeBMP(file) != 0) std::abort();
    Image again(1, 1);
    file.seekg(0);
    if (again.readBMP(file) != 0) std::abort();
    if (again.width() != image.width() || again.height() != image.height() ||
        again.channels() != image.channels() || again.byteCount() != image.byteCount() ||
        std::memcmp(again.data(), image.data(), image.byteCount()) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    Image fromMemory(1, 1);
    std::istringstream in(bytes);
    if (fromMemory.readBMP(in) == 0 && !fromMemory.isValid()) std::abort();
    probe(fromMemory);
    roundTrip(fromMemory);

    {
        std::ofstream out(imagePath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Image fromFile(1, 1);
    const int loaded = fromFile.load(imagePath().c_str());
    if (loaded == 0 && !fromFile.isValid()) std::abort();
    probe(fromFile);
    return 0;
}
