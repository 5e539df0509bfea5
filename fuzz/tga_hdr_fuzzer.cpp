// Fuzz target for the TGA and Radiance HDR reader: the input is an image
// file, loaded from a file (the path textures take) under a small byte limit
// and under the full one, for its picture and for its coverage (one
// channel); a valid result is sampled at the corners, the
// edges, between pixels and far outside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "image_probe.h"
#include "image/image.h"

namespace {

std::string imagePath() {
    return fuzz::tempDirectory() + "/input.tga";
}

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    fuzz::makeTempDirectory("qv-tga-hdr-fuzz");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    {
        std::ofstream out(imagePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const std::size_t limit : {std::size_t(4096), Image::kMaxRasterBytes})
        for (const Image::Channels channels : {Image::Channels::Picture, Image::Channels::Coverage}) {
            Image image;
            const int loaded =
                image.load(imagePath().c_str(), limit, "image", Image::PaletteUse::RedWithWarning, channels);
            if (loaded == 0 && (!image.isValid() || image.byteCount() > limit)) std::abort();
            if (loaded == 0 && channels == Image::Channels::Coverage && image.channels() != 1) std::abort();
            if (loaded != 0 && image.isValid()) std::abort();
            fuzz::probe(image);
        }
    return 0;
}
