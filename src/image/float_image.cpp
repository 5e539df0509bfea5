/*
 * Opens a picture file, picks the OpenEXR or Radiance decoder by its first bytes, and turns the
 * decoder's integer result into a FloatImageRead. The decoder receives the stream rewound to its
 * start.
 */
#include "image/float_image.h"

#include <cstring>
#include <istream>

#include "image/image.h"
#include "lexer/source_file.h"

bool isExrSignature(const unsigned char* bytes, std::size_t count) {
    return count >= 4 && bytes[0] == 0x76 && bytes[1] == 0x2f && bytes[2] == 0x31 && bytes[3] == 0x01;
}

bool isRadianceSignature(const unsigned char* bytes, std::size_t count) {
    return count >= 2 && bytes[0] == '#' && bytes[1] == '?';
}

FloatImageRead readFloatImage(const char* path, std::size_t byteLimit, std::size_t bytesPerPixel, const char* role,
                              FloatImage& image, std::string& reason) {
    image = FloatImage();
    reason.clear();
    SourceFile file;
    if (!file.open(path, SourceKind::Regular, reason, role)) return FloatImageRead::NotOpened;
    std::istream& in = file.stream();
    unsigned char magic[4] = {};
    in.read(reinterpret_cast<char*>(magic), sizeof magic);
    // A file shorter than four bytes gives a smaller count, which the signature tests check before
    // they index magic.
    const auto got = static_cast<std::size_t>(in.gcount());
    // A short read sets the fail bit, which would make the seek fail.
    in.clear();
    in.seekg(0);
    int result = -1;
    if (isExrSignature(magic, got))
        result = readExrFloats(in, byteLimit, bytesPerPixel, image, reason);
    else if (isRadianceSignature(magic, got))
        result = readRadianceFloats(in, byteLimit, bytesPerPixel, image, reason);
    else
        return FloatImageRead::WrongFormat;
    // Tested before the general failure because kOverLimit is nonzero too, and its image must keep
    // the size found.
    if (result == Image::kOverLimit) return FloatImageRead::OverLimit;
    if (result != 0) {
        image.rgb.clear();
        return FloatImageRead::Unreadable;
    }
    return FloatImageRead::Read;
}
