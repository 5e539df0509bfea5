// Fuzz target for the PNG reader: the input is an image file. It is read
// from memory with readPNG as it is, and again with every chunk's checksum
// made right (so that changed bytes reach the decoder instead of stopping at
// the checksum), and from a file with load (the path that textures take). A
// valid result is sampled at the corners, the edges, between pixels and far
// outside, then written as PNG and read back, which must give the same
// image. A file that load reads as PNG must give what the same bytes give
// from memory: the same outcome and, when read, the same image; read for its
// coverage it must give one channel of the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <zlib.h>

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

std::uint32_t bigEndian(const std::string& s, std::size_t at) {
    return std::uint32_t(static_cast<unsigned char>(s[at])) << 24 |
           std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(s[at + 2])) << 8 | std::uint32_t(static_cast<unsigned char>(s[at + 3]));
}

// Rewrites the checksum of every whole chunk behind the signature.
std::string withRightChecksums(std::string file) {
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = bigEndian(file, at);
        if (length > file.size() - at - 12) break;
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4));
        for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
        at += 12 + std::size_t(length);
    }
    return file;
}

// The outcome of readPNG on bytes, the image in image.
int readFromMemory(const std::string& bytes, Image& image) {
    std::istringstream in(bytes);
    const int result = image.readPNG(in);
    if (result == 0 && !image.isValid()) std::abort();
    probe(image);
    fuzz::checkRoundTrip(image, &Image::writePNG, &Image::readPNG);
    return result;
}

bool sameImage(const Image& a, const Image& b) {
    if (a.isValid() != b.isValid()) return false;
    if (!a.isValid()) return true;
    return a.width() == b.width() && a.height() == b.height() && a.channels() == b.channels() &&
           a.byteCount() == b.byteCount() && std::memcmp(a.data(), b.data(), a.byteCount()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = setUp();
    (void)ready;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    Image fromMemory(1, 1);
    const int read = readFromMemory(bytes, fromMemory);
    Image mended(1, 1);
    readFromMemory(withRightChecksums(bytes), mended);

    {
        std::ofstream out(imagePath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    Image fromFile(1, 1);
    const int loaded = fromFile.load(imagePath().c_str());
    if (loaded == 0 && !fromFile.isValid()) std::abort();
    probe(fromFile);
    // load tells PNG by its signature; the same reader then sees the same
    // bytes, from a file instead of memory.
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.compare(0, 8, kSignature, 8) == 0 && (loaded != read || !sameImage(fromFile, fromMemory))) std::abort();
    // Read for its coverage (a cut-out map's), the file gives one channel
    // of the same size whenever its picture was read.
    Image coverage;
    const int covered = coverage.load(imagePath().c_str(), Image::kMaxRasterBytes, "image",
                                      Image::PaletteUse::RedWithWarning, Image::Channels::Coverage);
    if (covered == 0 && (!coverage.isValid() || coverage.channels() != 1)) std::abort();
    if ((covered == 0) != (loaded == 0)) std::abort();
    if (covered == 0 && (coverage.width() != fromFile.width() || coverage.height() != fromFile.height())) std::abort();
    probe(coverage);
    return 0;
}
