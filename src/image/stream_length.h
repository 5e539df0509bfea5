// The length of a seekable input stream, which the image readers use to
// refuse a header that asks for more pixels than the file could hold.
#pragma once

#include <istream>

// Length in bytes, or -1 when the stream cannot tell; the position is left
// unchanged.
inline std::streamoff streamLength(std::istream& in) {
    const std::streampos here = in.tellg();
    if (here == std::streampos(-1)) return -1;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.clear();
    in.seekg(here);
    if (end == std::streampos(-1)) return -1;
    return std::streamoff(end);
}
