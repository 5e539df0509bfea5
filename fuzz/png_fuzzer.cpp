// Fuzz target for the PNG reader: the input is an image file. It is read
// twice, from memory with readPNG and from a file with load (the path that
// textures take), and a valid result is sampled at the corners, the edges,
// between pixels and far outside, then written as PNG and read back, which
// must give the same image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "image/image.h"
#include "image_probe.h"

namespace {

using fuzz::probe;
using fuzz::tempDirectory;

std::string imagePath() {
    return tempDirectory() + "/input.png";
}

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    fuzz::makeTempDirectory("qv-png-fuzz");
    return true;
}

// A valid image survives writing and reading back unchanged.
void roundTrip(const Image& image) {
    if (!image.isValid()) return;
    std::stringstream file;
    if (image.writePNG(file) != 0) std::abort();
    Image again(1, 1);
    file.seekg(0);
    if (again.readPNG(file) != 0) std::abort();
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
    if (fromMemory.readPNG(in) == 0 && !fromMemory.isValid()) std::abort();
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
