// Pictures of linear light in floats, for what lights a scene (the
// environment image): an OpenEXR file (exr.cpp) or a Radiance HDR file
// (tga_hdr.cpp), told apart by their first bytes whatever the name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct FloatImage {
    int width = 0;
    int height = 0;
    // Rows from the top, red, green and blue of each pixel.
    std::vector<float> rgb;

    bool empty() const { return rgb.empty(); }
    const float* at(int x, int y) const { return rgb.data() + (std::size_t(y) * std::size_t(width) + x) * 3; }
};

// What readFloatImage gives back.
enum class FloatImageRead {
    Read,
    NotOpened,    // the file could not be opened (reason: the system's text, or "not a regular file")
    WrongFormat,  // neither an OpenEXR nor a Radiance HDR file
    Unreadable,   // the decoder refused it (reason: why)
    OverLimit,    // its header's size, at bytesPerPixel a pixel, is over byteLimit (nothing decoded)
};

// Reads the file at path into image. The file is opened through the one
// input function (SourceFile::open, lexer/source_file.h), regular files
// only, and listed among the scene's inputs under role. The picture's size
// is read from the header and checked against byteLimit, counting
// bytesPerPixel bytes a pixel, before anything is decoded; on OverLimit the
// image holds that size (width and height) and no pixels. reason says why
// the file was not read.
FloatImageRead readFloatImage(const char* path, std::size_t byteLimit, std::size_t bytesPerPixel, const char* role,
                              FloatImage& image, std::string& reason);

// The decoders, on a stream that seeks, from its start: 0, -1 with reason
// set, or Image::kOverLimit (the size in width and height).
int readExrFloats(std::istream& in, std::size_t byteLimit, std::size_t bytesPerPixel, FloatImage& image,
                  std::string& reason);
int readRadianceFloats(std::istream& in, std::size_t byteLimit, std::size_t bytesPerPixel, FloatImage& image,
                       std::string& reason);
// Whether a width x height picture of bytesPerPixel bytes a pixel fits in
// byteLimit (both sides positive; no product overflows).
inline bool floatImageFits(long long width, long long height, std::size_t bytesPerPixel, std::size_t byteLimit) {
    if (width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff || bytesPerPixel == 0) return false;
    const unsigned long long pixels = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
    return pixels <= byteLimit / bytesPerPixel;
}

// Whether the first bytes are OpenEXR's magic number, or a Radiance file's
// "#?" signature.
bool isExrSignature(const unsigned char* bytes, std::size_t count);
bool isRadianceSignature(const unsigned char* bytes, std::size_t count);
