// Fuzz target for the JPEG reader: the input is an image file. It is read
// from memory with readJPEG, under the full raster cap and under a small byte
// limit (which must refuse exactly the pictures over it, before decoding),
// and from a file with load (the path that textures take). A valid result is
// sampled at the corners, the edges, between pixels and far outside, then
// written as PNG and read back, which must give the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "image/image.h"
#include "image_probe.h"

namespace {

using fuzz::probe;
using fuzz::tempDirectory;

// Pictures over this many bytes are refused by the header check of the
// limited reads, so the decoder's time goes to the small ones.
constexpr std::size_t kSmallLimit = std::size_t(4) << 20;

std::string imagePath() {
    return tempDirectory() + "/input.jpg";
}

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    fuzz::makeTempDirectory("qv-jpeg-fuzz");
    return true;
}

// Reads with the given limit; the result must agree with the image left.
// The image's byte count when it loaded, else 0; the result in result.
std::size_t readFromMemory(const std::string& bytes, std::size_t limit, int& result) {
    Image image(1, 1);
    std::istringstream in(bytes);
    result = image.readJPEG(in, limit);
    if (result == 0 && (!image.isValid() || image.byteCount() > limit)) std::abort();
    if (result != 0 && image.isValid()) std::abort();
    probe(image);
    fuzz::checkRoundTrip(image, &Image::writePNG, &Image::readPNG);
    return result == 0 ? image.byteCount() : 0;
}

bool startsLikeJpeg(const std::string& bytes) {
    return bytes.size() >= 3 && bytes.compare(0, 3, "\xff\xd8\xff") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    int limited = 0;
    const std::size_t decoded = readFromMemory(bytes, kSmallLimit, limited);
    // A picture that loaded is refused, from its header, by a limit one byte
    // short of it; one refused for its size is refused by any smaller limit.
    int again = 0;
    if (limited == 0) {
        readFromMemory(bytes, decoded - 1, again);
        if (again != Image::kOverLimit) std::abort();
    } else if (limited == Image::kOverLimit) {
        readFromMemory(bytes, 1, again);
        if (again != Image::kOverLimit) std::abort();
    }

    {
        std::ofstream out(imagePath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Image fromFile(1, 1);
    const int loaded = fromFile.load(imagePath().c_str(), kSmallLimit);
    if (startsLikeJpeg(bytes) && loaded != limited) std::abort();
    if (loaded == 0 && !fromFile.isValid()) std::abort();
    probe(fromFile);
    return 0;
}
