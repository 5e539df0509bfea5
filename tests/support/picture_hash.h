// What the tests that pin pictures to the bytes of an earlier build share:
// the hash the pinned values were taken with, and a flag string split into
// the arguments of a run.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// FNV-1a, 64 bits, over a file's bytes.
inline std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

// The words of text, split at white space.
inline std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}
