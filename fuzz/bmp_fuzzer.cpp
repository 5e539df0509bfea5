// Fuzz target for the BMP reader: the input is an image file. It is read
// twice, from memory with readBMP and from a file with load (the path that
// textures take), and a valid result is sampled at the corners, the edges,
// between pixels and far outside, then written and read back, which must
// give the same image.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image_probe.h"
#include "image/image.h"

namespace {

using fuzz::probe;
using fuzz::tempDirectory;

std::string imagePath() {
    return tempDirectory() + "/input.bmp";
}

bool setUp() {
    fuzz::silenceMessagesUnlessVerbose();
    fuzz::makeTempDirectory("qv-bmp-fuzz");
    return true;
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
    fuzz::checkRoundTrip(fromMemory, &Image::writeBMP,
                        [](Image& image, std::istream& file) { return image.readBMP(file); });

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
