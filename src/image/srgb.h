// The sRGB transfer function: linear light to the encoded values that
// screens expect and most image files hold, and back.
#pragma once

#include <array>

// The sRGB encoding of a linear value; values outside [0, 1] (and NaN) are
// clamped to it first.
double srgbEncode(double linear);
// The linear value of an sRGB-encoded one in [0, 1].
double srgbDecode(double encoded);
// The linear values of the 256 byte levels of an sRGB-encoded channel
// (level / 255 decoded), for texture lookups.
const std::array<double, 256>& srgbByteLevels();
// The 256 byte levels taken as they are: level / 255.
const std::array<double, 256>& linearByteLevels();
