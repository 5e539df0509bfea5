// Fixed sizes of the character fields of the scene language, and the one
// bounded copy used to fill them.
#pragma once

#include <cstddef>
#include <cstring>

// Capacities in characters, including the terminating zero.
constexpr int kTokenSize = 1024;   // token buffers of the directive readers
constexpr int kNameSize = 128;     // names of shapes, groups, materials, lights, macros, includes
constexpr int kPathSize = 1024;    // file names
constexpr int kVersionSize = 80;   // the version keyword

// Copies src into dest, at most capacity - 1 characters, zero-filling the rest
// of dest so the field is always terminated. Returns false when src did not
// fit (dest then holds its first capacity - 1 characters). A zero capacity
// writes nothing and fails; a null src counts as the empty string.
inline bool copyName(char* dest, std::size_t capacity, const char* src) {
    if (capacity == 0) return false;
    if (src == nullptr) src = "";
    const std::size_t length = std::strlen(src);
    const std::size_t kept = length < capacity ? length : capacity - 1;
    std::memcpy(dest, src, kept);
    std::memset(dest + kept, 0, capacity - kept);
    return kept == length;
}
