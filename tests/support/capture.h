// Captures what the code under test writes to std::cerr for as long as the
// object lives, so message texts can be compared exactly.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Text without the lines that name the place of a message (those that begin
// "  --> " or "  included from "), for tests of the message lines alone.
inline std::string withoutPlaces(const std::string& text) {
    std::istringstream lines(text);
    std::string result;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  --> ", 0) == 0 || line.rfind("  included from ", 0) == 0) continue;
        result += line;
        if (!lines.eof()) result += '\n';
    }
    return result;
}

class CaptureStderr {
public:
    CaptureStderr() : saved_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~CaptureStderr() { std::cerr.rdbuf(saved_); }
    CaptureStderr(const CaptureStderr&) = delete;
    CaptureStderr& operator=(const CaptureStderr&) = delete;

    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* saved_;
};
