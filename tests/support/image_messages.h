// The line that follows a reader's message when an image file cannot be
// read, as the tests expect it.
#pragma once

#include <string>

inline std::string notReadLine(const std::string& path) {
    return "     : image file " + path + " not read (the formats read are PNG, JPEG, BMP, TGA and Radiance HDR)\n";
}
