// TGA and Radiance HDR files, read through stb_image with only those two of
// its decoders compiled in. Neither format has a signature the loader can
// test by itself: the decoders' own header tests tell them from anything
// else. The stream is read through callbacks, so the file is never held in
// memory as a whole.
//
// A Radiance HDR file holds linear light of any brightness; a texture holds
// bytes. Each channel is clamped to [0, 1] and stored sRGB-encoded, as an
// ordinary 8-bit picture of it would be: without -g the texture shows as
// such a picture does, and with -g the decoding gives back the clamped
// linear values.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_HDR
#define STBI_NO_STDIO
#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>

#include "image/float_image.h"
#include "image/image.h"
#include "image/srgb.h"
#include "image/stream_length.h"
#include "lexer/report.h"

namespace {

// The stream behind stb_image's callbacks, and whether the decoder asked for
// bytes once the stream had none left: the decoders read zeros there rather
// than fail, so a file cut short is told by that.
struct Source {
    std::istream* in = nullptr;
    bool pastEnd = false;
};

int readBytes(void* user, char* data, int size) {
    Source& source = *static_cast<Source*>(user);
    if (size <= 0) return 0;
    source.in->read(data, size);
    const auto got = static_cast<int>(source.in->gcount());
    if (got == 0) source.pastEnd = true;
    source.in->clear();
    return got;
}

void skipBytes(void* user, int count) {
    Source& source = *static_cast<Source*>(user);
    source.in->seekg(count, std::ios::cur);
    source.in->clear();
}

int atEnd(void* user) {
    Source& source = *static_cast<Source*>(user);
    const bool end = source.in->peek() == std::char_traits<char>::eof();
    source.in->clear();
    return end ? 1 : 0;
}

const stbi_io_callbacks kCallbacks = {readBytes, skipBytes, atEnd};

void rewind(std::istream& in) {
    in.clear();
    in.seekg(0);
}

// The bytes an uncompressed TGA file needs for its header, identification,
// colour map and pixels; 0 for a run-length encoded one, whose length the
// header does not tell.
std::uint64_t uncompressedTgaBytes(std::istream& in, std::uint64_t pixels) {
    unsigned char header[18] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    rewind(in);
    const int type = header[2];
    if (type != 1 && type != 2 && type != 3) return 0;
    const std::uint64_t mapEntries = std::uint64_t(header[5]) | std::uint64_t(header[6]) << 8;
    const std::uint64_t mapBytes = header[1] == 1 ? mapEntries * ((header[7] + 7u) / 8u) : 0;
    const std::uint64_t pixelBytes = (header[16] + 7u) / 8u;
    return sizeof header + header[0] + mapBytes + pixels * pixelBytes;
}

// The fewest bytes a file of this many pixels can take: a run of a
// run-length encoded TGA gives at most 128 pixels for two bytes or more, one
// of an HDR scanline at most 127 values of a channel for two bytes.
constexpr std::uint64_t kMostPixelsPerByte = 64;

// Whether the run-length encoded scanlines of an HDR file of this width are
// sound, read ahead of the decoder: it would spin for ever on a run or a
// dump of length 0, which is also what it reads past the end of the file.
// A scanline that is not run-length encoded switches the decoder to flat
// pixels, which always end, so checking stops there; so it does at a
// scanline of the wrong length, which the decoder refuses itself.
bool hdrRunsEnd(std::istream& in, int width, int height) {
    if (width < 8 || width >= 32768) return true;
    // The header: lines up to an empty one, then the resolution line.
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
    }
    std::getline(in, line);
    auto next = [&in]() { return in.get(); };
    for (int j = 0; j < height && in; ++j) {
        const int c1 = next(), c2 = next(), high = next();
        if (!in) return false;
        if (c1 != 2 || c2 != 2 || (high & 0x80) != 0) return true;
        const int length = (high << 8) | next();
        if (!in) return false;
        if (length != width) return true;
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < width;) {
                int count = next();
                if (!in) return false;
                const bool run = count > 128;
                if (run) count -= 128;
                if (count == 0) return false;
                if (count > width - i) return true;  // refused by the decoder
                in.ignore(run ? 1 : count);
                if (!in) return false;
                i += count;
            }
        }
    }
    return static_cast<bool>(in);
}

struct StbFree {
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

int Image::readTGAOrHDR(std::istream& in) {
    dropRaster();
    overLimit_ = false;
    Source source;
    source.in = &in;
    int width = 0, height = 0, components = 0;
    rewind(in);
    if (!stbi_info_from_callbacks(&kCallbacks, &source, &width, &height, &components)) {
        report::note("Unknown filetype!\n");
        return -1;
    }
    rewind(in);
    const bool hdr = stbi_is_hdr_from_callbacks(&kCallbacks, &source) != 0;
    rewind(in);
    const char* const what = hdr ? "Cannot read the HDR file: " : "Cannot read the TGA file: ";

    // Grey (with or without alpha) stays one channel; colour drops alpha. A
    // coverage read of a file with alpha decodes it too and keeps it alone.
    const bool keepAlpha = coverage_ && !hdr && (components == 2 || components == 4);
    const int channels = keepAlpha ? 1 : components <= 2 ? 1 : 3;
    const int decodedChannels = keepAlpha ? components : channels;
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    std::size_t raster = rasterBytes(width, height, channels);
    if (keepAlpha && raster > kMaxRasterBytes / std::size_t(components)) raster = 0;
    if (raster == 0) {
        report::note(what, "its header gives ", width, " x ", height, " pixels, more than a picture may hold\n");
        return -1;
    }
    // The file must be long enough for what its header promises before
    // anything is allocated for it.
    const std::streamoff length = streamLength(in);
    rewind(in);
    if (length >= 0) {
        const std::uint64_t exact = hdr ? 0 : uncompressedTgaBytes(in, pixels);
        const std::uint64_t least = exact != 0 ? exact : (pixels + kMostPixelsPerByte - 1) / kMostPixelsPerByte;
        if (least > std::uint64_t(length)) {
            report::note(what, "the file ends before its ", width, " x ", height, " pixels do\n");
            return -1;
        }
    }
    if (!admitRaster(raster)) return kOverLimit;
    if (hdr) {
        const bool sound = hdrRunsEnd(in, width, height);
        rewind(in);
        if (!sound) {
            report::note(what, "the file ends, or a run has no length, before its ", width, " x ", height,
                         " pixels do\n");
            return -1;
        }
    }

    int w = 0, h = 0, c = 0;
    source.pastEnd = false;
    std::unique_ptr<void, StbFree> decoded(
        hdr ? static_cast<void*>(stbi_loadf_from_callbacks(&kCallbacks, &source, &w, &h, &c, channels))
            : static_cast<void*>(stbi_load_from_callbacks(&kCallbacks, &source, &w, &h, &c, decodedChannels)));
    if (!decoded || w != width || h != height) {
        const char* reason = stbi_failure_reason();
        report::note(what, (reason != nullptr ? reason : "corrupt file"), "\n");
        return -1;
    }
    if (source.pastEnd) {
        report::note(what, "the file ends before its ", width, " x ", height, " pixels do\n");
        return -1;
    }
    width_ = width;
    height_ = height;
    channels_ = channels;
    bits_ = 8;
    maxValue_ = 255;
    if (keepAlpha) {
        // The decoder's rows run top-down; the raster's bottom-up.
        if (!keepLastChannel(static_cast<unsigned char*>(decoded.get()), decodedChannels)) {
            report::note(what, "out of memory\n");
            return -1;
        }
        const std::size_t row = std::size_t(width);
        unsigned char* kept = data_.get();
        for (int y = 0; y < height / 2; ++y)
            std::swap_ranges(kept + std::size_t(y) * row, kept + std::size_t(y + 1) * row,
                             kept + std::size_t(height - 1 - y) * row);
        return 0;
    }
    if (!allocate(width_, height_, channels_)) {
        report::note(what, "out of memory\n");
        return -1;
    }
    // The decoder gives the top row first; the raster stores it last.
    const std::size_t rowValues = std::size_t(width) * std::size_t(channels);
    for (int y = 0; y < height; ++y) {
        unsigned char* dst = data_.get() + std::size_t(height - 1 - y) * rowValues;
        if (hdr) {
            const float* src = static_cast<const float*>(decoded.get()) + std::size_t(y) * rowValues;
            for (std::size_t i = 0; i < rowValues; ++i) dst[i] = quantize(srgbEncode(src[i]), 8);
        } else {
            const unsigned char* src = static_cast<const unsigned char*>(decoded.get()) + std::size_t(y) * rowValues;
            std::memcpy(dst, src, rowValues);
        }
    }
    return 0;
}

int readRadianceFloats(std::istream& in, std::size_t byteLimit, std::size_t bytesPerPixel, FloatImage& image,
                       std::string& reason) {
    image = FloatImage();
    Source source;
    source.in = &in;
    int width = 0, height = 0, components = 0;
    rewind(in);
    const bool hdr = stbi_is_hdr_from_callbacks(&kCallbacks, &source) != 0;
    rewind(in);
    if (!hdr || !stbi_info_from_callbacks(&kCallbacks, &source, &width, &height, &components)) {
        rewind(in);
        reason = "not a Radiance HDR file";
        return -1;
    }
    rewind(in);
    if (!floatImageFits(width, height, bytesPerPixel, byteLimit)) {
        image.width = width;
        image.height = height;
        return Image::kOverLimit;
    }
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const std::streamoff length = streamLength(in);
    rewind(in);
    if (length >= 0 && (pixels + kMostPixelsPerByte - 1) / kMostPixelsPerByte > std::uint64_t(length)) {
        reason = "the file ends before its " + std::to_string(width) + " x " + std::to_string(height) + " pixels do";
        return -1;
    }
    const bool sound = hdrRunsEnd(in, width, height);
    rewind(in);
    if (!sound) {
        reason = "the file ends, or a run has no length, before its " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels do";
        return -1;
    }
    int w = 0, h = 0, c = 0;
    source.pastEnd = false;
    std::unique_ptr<float, StbFree> decoded(stbi_loadf_from_callbacks(&kCallbacks, &source, &w, &h, &c, 3));
    if (!decoded || w != width || h != height) {
        const char* failure = stbi_failure_reason();
        reason = failure != nullptr ? failure : "corrupt file";
        return -1;
    }
    if (source.pastEnd) {
        reason = "the file ends before its " + std::to_string(width) + " x " + std::to_string(height) + " pixels do";
        return -1;
    }
    image.width = width;
    image.height = height;
    image.rgb.assign(decoded.get(), decoded.get() + pixels * 3);
    return 0;
}
