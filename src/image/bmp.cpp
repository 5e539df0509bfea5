// Windows bitmaps. Written: 24-bit colour and 8-bit grey, uncompressed.
// Read: 1-, 4- and 8-bit paletted (an 8-bit colour palette as colours or as
// its red channel, as the caller asks), 24-bit, and 32-bit with the default
// masks or masks from the header (BI_BITFIELDS), rows bottom-up or top-down.
// Multi-byte numbers are little-endian and are read and written byte by
// byte.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <vector>

#include "image/descriptor_buffer.h"
#include "image/image.h"
#include "image/stream_length.h"
#include "lexer/report.h"

namespace {

constexpr std::uint16_t kSignature = 19778;  // "BM"
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::int32_t kPixelsPerMetre = 2925;
constexpr int kPaletteEntries = 256;

// Compression field values.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

const char* const kFormatMessage = "Something is wrong with the image or it is not in a format we can read.";

// Readers give 0 for bytes past the end of the stream; the caller tests the
// stream where it matters.
std::uint32_t readLE(std::istream& in, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) return 0;
        value |= std::uint32_t(static_cast<unsigned char>(c)) << (8 * i);
    }
    return value;
}

std::uint16_t readU16(std::istream& in) {
    return static_cast<std::uint16_t>(readLE(in, 2));
}
std::uint32_t readU32(std::istream& in) {
    return readLE(in, 4);
}
std::int32_t readS32(std::istream& in) {
    return static_cast<std::int32_t>(readLE(in, 4));
}

void writeLE(std::ostream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

void writeU16(std::ostream& out, std::uint16_t value) {
    writeLE(out, value, 2);
}
void writeU32(std::ostream& out, std::uint32_t value) {
    writeLE(out, value, 4);
}
void writeS32(std::ostream& out, std::int32_t value) {
    writeLE(out, static_cast<std::uint32_t>(value), 4);
}

// One channel of a 32-bit pixel: the bits a mask selects, scaled to a byte.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // False for an empty mask or one whose bits are not contiguous.
    bool set(std::uint32_t m) {
        mask = m;
        if (m == 0) return false;
        shift = 0;
        while (((m >> shift) & 1u) == 0) ++shift;
        const std::uint64_t run = std::uint64_t(m >> shift) + 1;
        if ((run & (run - 1)) != 0) return false;
        bits = 0;
        while ((std::uint64_t(1) << bits) < run) ++bits;
        return true;
    }

    unsigned char of(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return static_cast<unsigned char>(v >> (bits - 8));
        const std::uint32_t top = (1u << bits) - 1;
        return static_cast<unsigned char>((v * 255 + top / 2) / top);
    }
};

// The palette of a 1- or 4-bit file: entries missing from the file are
// black.
struct Palette {
    std::array<std::array<unsigned char, 3>, 16> rgb{};
    bool grey = true;
};

// How many palette entries a file of at most `most` colours lists: the
// header's count, or all of them when it gives 0 or more than there are.
int paletteEntries(std::uint32_t coloursUsed, int most) {
    return (coloursUsed >= 1 && coloursUsed < std::uint32_t(most)) ? static_cast<int>(coloursUsed) : most;
}

// The palette's entries, four bytes each (blue, green, red, unused), which
// follow the information header whatever its size; `in` fails when they
// cannot be read.
std::vector<unsigned char> readPalette(std::istream& in, std::uint32_t headerSize, int entries) {
    std::vector<unsigned char> palette(std::size_t(entries) * 4);
    in.seekg(std::streamoff(kFileHeaderSize) + std::streamoff(headerSize));
    in.read(reinterpret_cast<char*>(palette.data()), std::streamsize(palette.size()));
    return palette;
}

// Bytes of rows the writer turns and writes at a time.
constexpr std::size_t kWriteRunBytes = std::size_t(1) << 18;

// Red, green, blue pixels to blue, green, red. The raster and the row being
// written never overlap; saying so lets the compiler turn many pixels at once.
void swapRedBlue(const unsigned char* __restrict src, unsigned char* __restrict dst, int pixels) {
    for (int x = 0; x < pixels; ++x) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
    }
}

}  // namespace

int Image::readBMP(std::istream& in, PaletteUse paletteUse) {
    dropRaster();
    overLimit_ = false;
    paletteColours_ = false;

    // File header.
    const std::uint16_t signature = readU16(in);
    readU32(in);  // file size
    readU16(in);  // reserved
    readU16(in);  // reserved
    const std::uint32_t rowsOffset = readU32(in);
    if (signature != kSignature) {
        report::note("This file is not in BMP format.\n");
        return -1;
    }

    // Information header.
    const std::uint32_t headerSize = readU32(in);
    const std::int32_t width = readS32(in);
    const std::int32_t height = readS32(in);
    const std::uint16_t planes = readU16(in);
    const std::uint16_t bitsPerPixel = readU16(in);
    const std::uint32_t compression = readU32(in);
    if (compression == kRle8 || compression == kRle4) {
        report::note("We cannot handle RLE-compressed BMP files.\n");
        return -1;
    }
    if (compression != kRgb && !(compression == kBitFields && bitsPerPixel == 32)) {
        report::note("We cannot handle compressed BMP files.\n");
        return -1;
    }
    readU32(in);  // image size
    readS32(in);  // horizontal resolution
    readS32(in);  // vertical resolution
    const std::uint32_t coloursUsed = readU32(in);
    readU32(in);  // important colours

    // A negative height marks rows stored top-down; the most negative
    // number has no positive counterpart and is refused.
    const bool topDown = height < 0;
    const std::int64_t rows = topDown ? -std::int64_t(height) : std::int64_t(height);
    const bool knownDepth =
        bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32;
    // A stream that ended inside the headers has failed by now; its length
    // is then unknown, so nothing would bound the raster it asks for.
    bool shapeOk = static_cast<bool>(in) && headerSize >= kInfoHeaderSize && width > 0 && rows > 0 &&
                   rows <= INT32_MAX && planes == 1 && knownDepth;

    // What the pixels mean, read before the size is known to be acceptable
    // because the palette decides the channel count of 1- and 4-bit files.
    std::array<unsigned char, kPaletteEntries> grey{};
    for (int i = 0; i < kPaletteEntries; ++i) grey[i] = static_cast<unsigned char>(i);
    Palette small;
    // An 8-bit file's colour palette, for a colour picture; entries the file
    // does not list stay the grey ramp.
    std::array<std::array<unsigned char, 3>, kPaletteEntries> large{};
    for (int i = 0; i < kPaletteEntries; ++i) {
        const auto v = static_cast<unsigned char>(i);
        large[i] = {v, v, v};
    }
    std::array<Channel, 3> masks{};  // red, green, blue
    int channels = (bitsPerPixel == 8) ? 1 : 3;
    if (shapeOk && bitsPerPixel < 8) {
        // 1- and 4-bit files: a grey palette gives a grey image, any other a
        // colour one.
        const int entries = paletteEntries(coloursUsed, 1 << bitsPerPixel);
        const std::vector<unsigned char> palette = readPalette(in, headerSize, entries);
        shapeOk = static_cast<bool>(in);
        for (int i = 0; shapeOk && i < entries; ++i) {
            small.rgb[i] = {palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]};
            if (small.rgb[i][0] != small.rgb[i][1] || small.rgb[i][0] != small.rgb[i][2]) small.grey = false;
        }
        channels = small.grey ? 1 : 3;
    } else if (shapeOk && bitsPerPixel == 8 && paletteUse == PaletteUse::Colours) {
        // Read now, for a colour palette makes a colour picture. One that
        // cannot be read leaves the grey reading below to fail as it does.
        const int entries = paletteEntries(coloursUsed, kPaletteEntries);
        const std::vector<unsigned char> palette = readPalette(in, headerSize, entries);
        if (in) {
            for (int i = 0; i < entries; ++i) {
                large[i] = {palette[4 * i + 2], palette[4 * i + 1], palette[4 * i]};
                if (large[i][0] != large[i][1] || large[i][0] != large[i][2]) {
                    channels = 3;
                    paletteColours_ = true;
                }
            }
        }
        in.clear();
    } else if (shapeOk && bitsPerPixel == 32) {
        // Without BI_BITFIELDS the pixel is blue, green, red and a byte that
        // is not used; with it, the three masks stand behind the 40-byte
        // header fields, inside a larger header or right after the 40-byte
        // one. Alpha is not used either way.
        std::uint32_t red = 0x00ff0000u, green = 0x0000ff00u, blue = 0x000000ffu;
        if (compression == kBitFields) {
            in.seekg(std::streamoff(kFileHeaderSize) + std::streamoff(kInfoHeaderSize));
            red = readU32(in);
            green = readU32(in);
            blue = readU32(in);
            shapeOk = static_cast<bool>(in);
        }
        shapeOk = shapeOk && masks[0].set(red) && masks[1].set(green) && masks[2].set(blue);
        in.clear();
    }

    // The size must be one this program holds and one the file can supply:
    // refuse before allocating anything for it. A file of fewer bits per
    // pixel than the raster has bytes is bounded by its rows' size.
    if (shapeOk) {
        const std::uint64_t raster = rasterBytes(width, rows, channels);
        const std::uint64_t rowBytes = (std::uint64_t(bitsPerPixel) * std::uint64_t(width) + 31) / 32 * 4;
        const std::uint64_t fileBytes = rowBytes * std::uint64_t(rows);
        const std::streamoff length = streamLength(in);
        shapeOk = raster != 0 && (length < 0 || std::min(raster, fileBytes) <= std::uint64_t(length));
    }
    if (!shapeOk) {
        report::note(kFormatMessage, "\n");
        return -1;
    }
    if (!admitRaster(rasterBytes(width, rows, channels))) return kOverLimit;

    width_ = width;
    height_ = static_cast<int>(rows);
    channels_ = channels;
    bits_ = 8;
    maxValue_ = 255;
    if (!allocate(width_, height_, channels)) {
        report::note(kFormatMessage, "\n");
        return -1;
    }
    const std::size_t rowSize = (std::size_t(bitsPerPixel) * std::size_t(width) + 31) / 32 * 4;
    const std::size_t pixelBytes = std::size_t(width) * std::size_t(channels);
    std::vector<unsigned char> row(rowSize);
    unsigned char* const raster = data_.get();
    const bool paletted = bitsPerPixel <= 8;

    // An 8-bit file whose palette cannot be read fails at its first row.
    bool paletteRead = true;
    if (bitsPerPixel == 8 && channels == 1) {
        // The palette follows the information header, whatever its size. A
        // file may list fewer than 256 entries; the missing ones stay the
        // identity grey ramp.
        const int entries = paletteEntries(coloursUsed, kPaletteEntries);
        const std::vector<unsigned char> palette = readPalette(in, headerSize, entries);
        if (in) {
            bool warned = false;
            for (int i = 0; i < entries; ++i) {
                const unsigned char blue = palette[4 * i];
                const unsigned char green = palette[4 * i + 1];
                const unsigned char red = palette[4 * i + 2];
                if (!warned && (red != green || red != blue)) {
                    paletteColours_ = true;
                    if (paletteUse == PaletteUse::RedWithWarning)
                        report::note(
                            "Warning:  Color indexing is not supported except to handle one channel images.\n");
                    warned = true;
                }
                grey[i] = red;
            }
        }
        paletteRead = static_cast<bool>(in);
    }
    in.seekg(rowsOffset);
    for (int r = 0; r < height_; ++r) {
        in.read(reinterpret_cast<char*>(row.data()), std::streamsize(rowSize));
        if (!in || !paletteRead) {
            report::note((paletted ? "unknown stream error!" : "unknown stream error0!"), "\n");
            dropRaster();
            return -1;
        }
        // Stored rows are bottom-up, the order of a file with a positive
        // height; a top-down file's first row is the last stored one.
        unsigned char* dst = raster + std::size_t(topDown ? height_ - 1 - r : r) * pixelBytes;
        switch (bitsPerPixel) {
            case 8:
                if (channels == 1) {
                    for (int x = 0; x < width; ++x) dst[x] = grey[row[x]];
                } else {
                    for (int x = 0; x < width; ++x) std::copy(large[row[x]].begin(), large[row[x]].end(), dst + 3 * x);
                }
                break;
            case 1:
            case 4: {
                const int perByte = 8 / bitsPerPixel;
                const unsigned mask = (1u << bitsPerPixel) - 1;
                for (int x = 0; x < width; ++x) {
                    const int shift = 8 - bitsPerPixel * (x % perByte + 1);
                    const auto& entry = small.rgb[(row[x / perByte] >> shift) & mask];
                    if (channels == 1) {
                        dst[x] = entry[0];
                    } else {
                        std::copy(entry.begin(), entry.end(), dst + 3 * x);
                    }
                }
                break;
            }
            case 24:
                for (int x = 0; x < width; ++x) {
                    dst[3 * x] = row[3 * x + 2];      // red
                    dst[3 * x + 1] = row[3 * x + 1];  // green
                    dst[3 * x + 2] = row[3 * x];      // blue
                }
                break;
            default:  // 32
                for (int x = 0; x < width; ++x) {
                    const unsigned char* p = row.data() + 4 * x;
                    const std::uint32_t pixel = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                                std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
                    for (int c = 0; c < 3; ++c) dst[3 * x + c] = masks[c].of(pixel);
                }
                break;
        }
    }
    return 0;
}

int Image::writeBMP(std::ostream& out) const {
    if (!isValid()) {
        report::note("Invalid image\n");
        return -1;
    }
    const std::size_t pixelBytes = std::size_t(width_) * std::size_t(channels_);
    const std::size_t rowSize = (pixelBytes + 3) / 4 * 4;
    const std::uint32_t rowsOffset = (channels_ == 3) ? 54 : 54 + 4 * kPaletteEntries;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(rowSize * std::size_t(height_));

    writeU16(out, kSignature);
    writeU32(out, rowsOffset + imageSize);
    writeU16(out, 0);
    writeU16(out, 0);
    writeU32(out, rowsOffset);
    writeU32(out, kInfoHeaderSize);
    writeS32(out, width_);
    writeS32(out, height_);
    writeU16(out, 1);
    writeU16(out, static_cast<std::uint16_t>(8 * channels_));
    writeU32(out, 0);
    writeU32(out, imageSize);
    writeS32(out, kPixelsPerMetre);
    writeS32(out, kPixelsPerMetre);
    writeU32(out, channels_ == 1 ? kPaletteEntries : 0);
    writeU32(out, 0);
    if (channels_ == 1) {
        for (int i = 0; i < kPaletteEntries; ++i) writeLE(out, 0x01010101u * std::uint32_t(i), 4);
    }

    // Stored rows are already bottom-up, the file's order; only the channel
    // order changes (blue, green, red) and each row is padded to 4 bytes.
    // Rows are turned a run at a time (about 256 KB) into one buffer that
    // goes to the stream in one write: the writer runs alone after the
    // render, so its time adds straight to every run's.
    const int runRows = static_cast<int>(std::clamp<std::size_t>(kWriteRunBytes / rowSize, 1, std::size_t(height_)));
    std::vector<unsigned char> run(rowSize * std::size_t(runRows), 0);
    const unsigned char* const raster = data_.get();
    for (int first = 0; first < height_; first += runRows) {
        const int rows = std::min(runRows, height_ - first);
        for (int r = 0; r < rows; ++r) {
            const unsigned char* src = raster + std::size_t(first + r) * pixelBytes;
            unsigned char* dst = run.data() + std::size_t(r) * rowSize;
            if (channels_ == 1)
                std::memcpy(dst, src, pixelBytes);
            else
                swapRedBlue(src, dst, width_);
        }
        out.write(reinterpret_cast<const char*>(run.data()), std::streamsize(rowSize * std::size_t(rows)));
    }
    out.flush();
    if (!out) {
        // A failure whose system reason is known is reported with it by the
        // owner of the file.
        if (!failureHasReason(out)) report::note("unknown stream error\n");
        return -1;
    }
    return 0;
}
