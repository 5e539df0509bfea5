// A stream buffer that passes everything on to another one and, after each
// message line (a line holding "ERROR: " or "WARNING: "), adds the lines
// that name the place of the message. Lines that begin with a blank right
// after a message are its continuation: the place comes after them.
#pragma once

#include <functional>
#include <streambuf>
#include <string>

class PlaceLines : public std::streambuf {
public:
    // describe gives the place lines for a message that has just ended.
    PlaceLines(std::streambuf* target, std::function<std::string()> describe)
        : target_(target), describe_(std::move(describe)) {}

    // Writes the place of a message whose continuation was still possible.
    void finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // A line has been passed on: a message line's place is due.
    void lineEnded();

    std::streambuf* target_;
    std::function<std::string()> describe_;
    std::string pending_;      // place lines still to come
    bool atLineStart_ = true;
    bool message_ = false;     // the current line is a message line
    int errorMatched_ = 0;     // characters of "ERROR: " matched so far
    int warningMatched_ = 0;   // characters of "WARNING: " matched so far
};
