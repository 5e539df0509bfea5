// PNG files of every kind, made with libpng for the reader's tests: each
// file is described by its colour type, bit depth and interlacing, and its
// samples follow a formula the tests can evaluate again.
#pragma once

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

struct Kind {
    const char* label;
    int colourType;  // PNG_COLOR_TYPE_*
    int depth;       // bits per sample
    bool interlaced;
    bool transparency = false;  // adds a tRNS chunk
};

inline int fileChannels(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// Sample c of pixel (x, y) in the file, in 0 .. 2^depth - 1 (for a palette
// image, the index).
// 16-bit samples are multiples of 257, so every way of reducing them to 8
// bits agrees.
inline unsigned sampleAt(const Kind& kind, int x, int y, int c) {
    const unsigned formula = static_cast<unsigned>(x * 37 + y * 11 + c * 101 + x * y * 7);
    if (kind.depth == 16) return formula % 256 * 257;
    return formula % (1u << kind.depth);
}

// Palette entry i of a palette image.
inline std::array<unsigned char, 3> paletteEntry(int i) {
    return {static_cast<unsigned char>(i * 17 % 256), static_cast<unsigned char>(255 - i * 5 % 256),
            static_cast<unsigned char>(i * 71 % 256)};
}

// The byte a reader that reduces to 8 bits should give for a file sample.
inline unsigned char expectedByte(const Kind& kind, unsigned sample) {
    if (kind.depth == 16) return static_cast<unsigned char>(sample / 257);
    if (kind.depth == 8) return static_cast<unsigned char>(sample);
    return static_cast<unsigned char>(sample * 255 / ((1u << kind.depth) - 1));
}

// The expected grey level or (red, green, blue) of pixel (x, y).
inline std::vector<unsigned char> expectedPixel(const Kind& kind, int x, int y) {
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
        const auto entry = paletteEntry(static_cast<int>(sampleAt(kind, x, y, 0)));
        return {entry[0], entry[1], entry[2]};
    }
    const int colours = (kind.colourType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
    std::vector<unsigned char> pixel;
    for (int c = 0; c < colours; ++c) pixel.push_back(expectedByte(kind, sampleAt(kind, x, y, c)));
    return pixel;
}

namespace detail {
inline void append(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
inline void noFlush(png_structp) {}

// libpng's jumps stay in this function; the rows are built by the caller.
inline bool encode(png_structp png, png_infop info, std::string* out, const Kind& kind, int width, int height,
                   png_bytepp rows, png_colorp palette, int paletteSize) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, append, noFlush);
    png_set_IHDR(png, info, width, height, kind.depth, kind.colourType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, paletteSize);
    png_byte alphas[4] = {0, 100, 200, 255};
    png_color_16 key{};
    if (kind.transparency) {
        if (kind.colourType == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, alphas, 4, nullptr);
        else png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    if (kind.depth == 16) png_set_swap(png);  // rows below hold little-endian 16-bit samples
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}
}  // namespace detail

// A file of the kind (not a palette one) whose rows (top first) hold the
// given samples; empty if libpng refused.
inline std::string pngOfRows(const Kind& kind, int width, int height, std::vector<std::vector<png_byte>>& rows) {
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = detail::encode(png, info, &out, kind, width, height, pointers.data(), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return ok ? out : std::string();
}

// The file's bytes, or an empty string if libpng refused.
inline std::string makePng(const Kind& kind, int width, int height) {
    const int channels = fileChannels(kind.colourType);
    const std::size_t rowBytes = (std::size_t(width) * channels * kind.depth + 7) / 8;
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned s = sampleAt(kind, x, y, c);
                const std::size_t bit = (std::size_t(x) * channels + c) * kind.depth;
                if (kind.depth == 16) {
                    rows[y][bit / 8] = static_cast<png_byte>(s & 0xff);
                    rows[y][bit / 8 + 1] = static_cast<png_byte>(s >> 8);
                } else if (kind.depth == 8) {
                    rows[y][bit / 8] = static_cast<png_byte>(s);
                } else {
                    rows[y][bit / 8] |= static_cast<png_byte>(s << (8 - kind.depth - bit % 8));
                }
            }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    const int paletteSize = 1 << (kind.depth > 8 ? 8 : kind.depth);
    std::vector<png_color> palette(paletteSize);
    for (int i = 0; i < paletteSize; ++i) {
        const auto e = paletteEntry(i);
        palette[i] = {e[0], e[1], e[2]};
    }

    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = detail::encode(png, info, &out, kind, width, height, pointers.data(), palette.data(), paletteSize);
    png_destroy_write_struct(&png, &info);
    return ok ? out : std::string();
}

}  // namespace pngtest
