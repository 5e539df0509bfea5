/*
 * Converts between linear and sRGB-encoded values, and keeps two 256-entry tables that are filled
 * once by makeLevels during static initialization and handed out by reference, so a byte lookup
 * costs no pow.
 */
#include "image/srgb.h"

#include <cmath>

namespace {

std::array<double, 256> makeLevels(bool decode) {
    std::array<double, 256> levels{};
    // Byte 128 is 128 / 255 = 0.502, which decodes to about 0.216.
    for (int i = 0; i < 256; ++i) levels[i] = decode ? srgbDecode(i / 255.0) : i / 255.0;
    return levels;
}

const std::array<double, 256> kSrgbLevels = makeLevels(true);
const std::array<double, 256> kLinearLevels = makeLevels(false);

}  // namespace

double srgbEncode(double linear) {
    if (!(linear > 0.0)) return 0.0;  // also NaN
    if (linear >= 1.0) return 1.0;
    // The straight piece near black meets srgbDecode's threshold: 12.92 * 0.0031308 is about
    // 0.04045.
    if (linear <= 0.0031308) return 12.92 * linear;
    return 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double srgbDecode(double encoded) {
    if (!(encoded > 0.0)) return 0.0;
    if (encoded >= 1.0) return 1.0;
    if (encoded <= 0.04045) return encoded / 12.92;
    return std::pow((encoded + 0.055) / 1.055, 2.4);
}

const std::array<double, 256>& srgbByteLevels() { return kSrgbLevels; }

const std::array<double, 256>& linearByteLevels() { return kLinearLevels; }
