// Uncompressed Windows bitmaps: 24-bit colour and 8-bit grey. Multi-byte
// numbers are little-endian and are read and written byte by byte.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "image/image.h"

namespace {

constexpr std::uint16_t kSignature = 19778;  // "BM"
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::int32_t kPixelsPerMetre = 2925;
constexpr int kPaletteEntries = 256;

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

// Length of a seekable stream, or -1; the position is left unchanged.
std::streamoff streamLength(std::istream& in) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.clear();
    in.seekg(here);
    if (end == std::streampos(-1)) return -1;
    return std::streamoff(end);
}

bool endsWithBmp(const char* path) {
    const std::size_t length = std::strlen(path);
    return length >= 4 && std::strcmp(path + length - 4, ".bmp") == 0;
}

}  // namespace

int Image::load(const char* path) {
    if (path == nullptr) path = "";
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in) {
        std::cerr << "Couldn't open file " << path << std::endl;
        return -1;
    }
    char magic[2] = {0, 0};
    in.read(magic, 2);
    if (in && ((magic[0] == 'B' && magic[1] == 'M') || (magic[0] == 'M' && magic[1] == 'B'))) {
        in.seekg(0);
        return readBMP(in);
    }
    std::cerr << "Unknown filetype!" << std::endl;
    return -1;
}

int Image::readBMP(std::istream& in) {
    dropRaster();

    // File header.
    const std::uint16_t signature = readU16(in);
    readU32(in);  // file size
    readU16(in);  // reserved
    readU16(in);  // reserved
    const std::uint32_t rowsOffset = readU32(in);
    if (signature != kSignature) {
        std::cerr << "This file is not in BMP format." << std::endl;
        return -1;
    }

    // Information header.
    const std::uint32_t headerSize = readU32(in);
    const std::int32_t width = readS32(in);
    const std::int32_t height = readS32(in);
    const std::uint16_t planes = readU16(in);
    const std::uint16_t bitsPerPixel = readU16(in);
    const std::uint32_t compression = readU32(in);
    if (compression != 0) {
        std::cerr << "We cannot handle compressed BMP files." << std::endl;
        return -1;
    }
    readU32(in);  // image size
    readS32(in);  // horizontal resolution
    readS32(in);  // vertical resolution
    const std::uint32_t coloursUsed = readU32(in);
    readU32(in);  // important colours

    // A stream that ended inside the headers has failed by now; its length
    // is then unknown, so nothing would bound the raster it asks for.
    const bool headerComplete = static_cast<bool>(in);
    const bool shapeOk = headerComplete && headerSize >= kInfoHeaderSize && width > 0 && height > 0 &&
                         planes == 1 && (bitsPerPixel == 24 || bitsPerPixel == 8);
    const int channels = (bitsPerPixel == 8) ? 1 : 3;
    // The header's size must be one this program holds and one the file can
    // supply: refuse before allocating anything for it.
    bool sizeOk = false;
    if (shapeOk) {
        const std::uint64_t rasterBytes = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(channels);
        const std::streamoff length = streamLength(in);
        sizeOk = rasterBytes <= kMaxRasterBytes && (length < 0 || rasterBytes <= std::uint64_t(length));
    }
    if (!shapeOk || !sizeOk) {
        std::cerr << kFormatMessage;
        return -1;
    }

    width_ = width;
    height_ = height;
    channels_ = channels;
    bits_ = 8;
    maxValue_ = 255;
    if (!allocate(width, height, channels)) {
        std::cerr << kFormatMessage;
        return -1;
    }
    const std::size_t rowSize = (std::size_t(bitsPerPixel) * std::size_t(width) + 31) / 32 * 4;
    const std::size_t pixelBytes = std::size_t(width) * std::size_t(channels);
    std::vector<unsigned char> row(rowSize);
    unsigned char* const raster = data_.get();

    if (bitsPerPixel == 8) {
        // The palette follows the information header, whatever its size. A
        // file may list fewer than 256 entries; the missing ones stay the
        // identity grey ramp.
        std::array<unsigned char, kPaletteEntries> grey{};
        for (int i = 0; i < kPaletteEntries; ++i) grey[i] = static_cast<unsigned char>(i);
        const int entries = (coloursUsed >= 1 && coloursUsed < std::uint32_t(kPaletteEntries))
                                ? static_cast<int>(coloursUsed)
                                : kPaletteEntries;
        std::vector<unsigned char> palette(std::size_t(entries) * 4);
        in.seekg(std::streamoff(kFileHeaderSize) + std::streamoff(headerSize));
        in.read(reinterpret_cast<char*>(palette.data()), std::streamsize(palette.size()));
        if (in) {
            bool warned = false;
            for (int i = 0; i < entries; ++i) {
                const unsigned char blue = palette[4 * i];
                const unsigned char green = palette[4 * i + 1];
                const unsigned char red = palette[4 * i + 2];
                if (!warned && (red != green || red != blue)) {
                    std::cerr << "Warning:  Color indexing is not supported except to handle one channel images."
                              << std::endl;
                    warned = true;
                }
                grey[i] = red;
            }
        }
        in.seekg(rowsOffset);
        for (int r = 0; r < height; ++r) {
            in.read(reinterpret_cast<char*>(row.data()), std::streamsize(rowSize));
            if (!in) {
                std::cerr << "unknown stream error!" << std::endl;
                dropRaster();
                return -1;
            }
            // File row r is the picture's row height - 1 - r, which is
            // stored row r.
            unsigned char* dst = raster + std::size_t(r) * pixelBytes;
            for (int x = 0; x < width; ++x) dst[x] = grey[row[x]];
        }
    } else {
        in.seekg(rowsOffset);
        for (int r = 0; r < height; ++r) {
            in.read(reinterpret_cast<char*>(row.data()), std::streamsize(rowSize));
            if (!in) {
                std::cerr << "unknown stream error0!" << std::endl;
                dropRaster();
                return -1;
            }
            unsigned char* dst = raster + std::size_t(r) * pixelBytes;
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = row[3 * x + 2];      // red
                dst[3 * x + 1] = row[3 * x + 1];  // green
                dst[3 * x + 2] = row[3 * x];      // blue
            }
        }
    }
    return 0;
}

int Image::save(const char* path) const {
    if (path == nullptr || !endsWithBmp(path)) return -1;
    std::cerr << "Writing BMP " << path << std::endl;
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.good()) return -1;
    int result = writeBMP(out);
    out.close();
    if (result == 0 && out.fail()) {
        std::cerr << "unknown stream error" << std::endl;
        result = -1;
    }
    if (result != 0) {
        std::remove(path);
        return -1;
    }
    return 0;
}

int Image::writeBMP(std::ostream& out) const {
    if (!isValid()) {
        std::cerr << "Invalid image" << std::endl;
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
    std::vector<unsigned char> row(rowSize, 0);
    const unsigned char* const raster = data_.get();
    for (int r = 0; r < height_; ++r) {
        const unsigned char* src = raster + std::size_t(r) * pixelBytes;
        if (channels_ == 1) {
            std::memcpy(row.data(), src, pixelBytes);
        } else {
            for (int x = 0; x < width_; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(rowSize));
    }
    out.flush();
    if (!out) {
        std::cerr << "unknown stream error" << std::endl;
        return -1;
    }
    return 0;
}
