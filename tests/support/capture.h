// Captures what the code under test writes to std::cerr for as long as the
// object lives, so message texts can be compared exactly.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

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
