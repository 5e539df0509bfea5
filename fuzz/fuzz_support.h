// What both fuzz targets set up once per process: silence for the readers'
// messages (unless QV_FUZZ_VERBOSE is set) and a private temporary
// directory, removed when the process ends.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace fuzz {

// Swallows everything written to it.
class NullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline void silenceMessagesUnlessVerbose() {
    if (std::getenv("QV_FUZZ_VERBOSE") != nullptr) return;
    static NullBuffer sink;
    std::cerr.rdbuf(&sink);
}

// The private directory; empty until makeTempDirectory has run.
inline std::string& tempDirectory() {
    static std::string directory;
    return directory;
}

inline void removeTempDirectory() {
    if (tempDirectory().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(tempDirectory(), ignored);
}

// Makes the directory under $TMPDIR (or /tmp) with the given name prefix;
// aborts when it cannot.
inline void makeTempDirectory(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    const std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    tempDirectory() = buffer.data();
    std::atexit(removeTempDirectory);
}

}  // namespace fuzz
