#include "image/exif_orientation.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Reads the TIFF structure's numbers in its own byte order, within bounds.
class TiffReader {
public:
    TiffReader(const unsigned char* data, std::size_t size, bool bigEndian)
        : data_(data), size_(size), bigEndian_(bigEndian) {}

    bool u16(std::size_t at, std::uint16_t& value) const {
        if (at > size_ || size_ - at < 2) return false;
        value = bigEndian_ ? std::uint16_t(data_[at] << 8 | data_[at + 1])
                           : std::uint16_t(data_[at + 1] << 8 | data_[at]);
        return true;
    }
    bool u32(std::size_t at, std::uint32_t& value) const {
        std::uint16_t a = 0, b = 0;
        if (!u16(at, a) || !u16(at + 2, b)) return false;
        value = bigEndian_ ? (std::uint32_t(a) << 16 | b) : (std::uint32_t(b) << 16 | a);
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    bool bigEndian_;
};

}  // namespace

int exifOrientation(const unsigned char* block, std::size_t size) {
    if (size < 8) return 1;
    bool bigEndian = false;
    if (std::memcmp(block, "MM\0*", 4) == 0)
        bigEndian = true;
    else if (std::memcmp(block, "II*\0", 4) != 0)
        return 1;
    const TiffReader tiff(block, size, bigEndian);
    // The first directory (the main picture's) holds the tag.
    std::uint32_t directory = 0;
    std::uint16_t entries = 0;
    if (!tiff.u32(4, directory) || !tiff.u16(directory, entries)) return 1;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = std::size_t(directory) + 2 + 12 * std::size_t(i);
        std::uint16_t tag = 0, type = 0, value = 0;
        std::uint32_t count = 0;
        if (!tiff.u16(entry, tag) || !tiff.u16(entry + 2, type) || !tiff.u32(entry + 4, count) ||
            !tiff.u16(entry + 8, value))
            return 1;
        if (tag != kOrientationTag) continue;
        return type == kShortType && count == 1 && value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

void orientRaster(const unsigned char* in, unsigned char* out, int& width, int& height, int channels,
                  int orientation) {
    // For each orientation: whether the picture's x runs along the stored
    // rows' y (the two are swapped), and whether the stored column and row
    // are counted from the far side (mirrored), for the turned picture's
    // pixel (x, y) counted from its top left.
    struct Turn {
        bool swap, mirrorColumn, mirrorRow;
    };
    static const Turn kTurns[9] = {{false, false, false}, {false, false, false}, {false, true, false},
                                   {false, true, true},   {false, false, true},  {true, false, false},
                                   {true, false, true},   {true, true, true},    {true, true, false}};
    const Turn turn = kTurns[orientation >= 1 && orientation <= 8 ? orientation : 1];
    const int storedWidth = width;
    const int storedHeight = height;
    const int turnedWidth = turn.swap ? storedHeight : storedWidth;
    const int turnedHeight = turn.swap ? storedWidth : storedHeight;
    const std::size_t pixel = static_cast<std::size_t>(channels);
    for (int y = 0; y < turnedHeight; ++y) {
        // Rows are kept bottom-up: the top row is the last.
        unsigned char* target = out + std::size_t(turnedHeight - 1 - y) * std::size_t(turnedWidth) * pixel;
        for (int x = 0; x < turnedWidth; ++x, target += pixel) {
            int column = turn.swap ? y : x;
            int row = turn.swap ? x : y;
            if (turn.mirrorColumn) column = storedWidth - 1 - column;
            if (turn.mirrorRow) row = storedHeight - 1 - row;
            const unsigned char* source =
                in + (std::size_t(storedHeight - 1 - row) * std::size_t(storedWidth) + std::size_t(column)) * pixel;
            std::memcpy(target, source, pixel);
        }
    }
    width = turnedWidth;
    height = turnedHeight;
}
