// Fuzz target for the readers of pictures of linear light (OpenEXR through
// OpenEXR, Radiance HDR through stb_image), as the environment reads them:
// the input is a file, read under a small byte limit and a larger one; a
// picture read must hold its pixels and fit the limit, and the distribution
// the environment draws from is built over it and drawn from. The seeds are
// small files of each kind OpenEXR writes (half and float channels, R G B, R
// G and Y alone, a data window away from the origin, no, RLE, ZIP, ZIPS and
// PIZ compression, tiles) and the Radiance seeds of the TGA and HDR reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image/float_image.h"
#include "math/distribution_2d.h"

namespace {

std::string imagePath() { return fuzz::tempDirectory() + "/input.exr"; }

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    fuzz::makeTempDirectory("qv-exr-fuzz");
    return true;
}

// Bytes a pixel as the environment counts them.
constexpr std::size_t kBytesPerPixel = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    {
        std::ofstream out(imagePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const std::size_t limit : {std::size_t(4096), std::size_t(1) << 20}) {
        FloatImage image;
        std::string reason;
        const FloatImageRead read = readFloatImage(imagePath().c_str(), limit, kBytesPerPixel, nullptr, image, reason);
        if (read != FloatImageRead::Read) {
            if (!image.rgb.empty()) std::abort();
            continue;
        }
        const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
        if (image.width <= 0 || image.height <= 0 || image.rgb.size() != pixels * 3 ||
            pixels * kBytesPerPixel > limit)
            std::abort();
        std::vector<float> weights(pixels);
        for (std::size_t i = 0; i < pixels; ++i) weights[i] = image.rgb[3 * i] + image.rgb[3 * i + 1];
        const Distribution2D distribution(weights, image.width, image.height);
        for (const double u : {0.0, 0.37, 0.999999}) {
            const Distribution2D::Draw draw = distribution.draw(u, 1.0 - u);
            if (!distribution.empty() && draw.density > 0.0 &&
                !(draw.point.x >= 0.0 && draw.point.x < 1.0 && draw.point.y >= 0.0 && draw.point.y < 1.0))
                std::abort();
            if (!(distribution.density(draw.point.x, draw.point.y) >= 0.0)) std::abort();
        }
    }
    return 0;
}
