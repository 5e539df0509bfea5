// While it lives, a line of progress dots on std::cerr is ended before an
// "ERROR: " or "WARNING: " message that would otherwise go on after the
// dots, so every such message starts a line of its own. Any other text (the
// "Writing BMP " line) still follows the dots on their line, and no
// character is changed, held back past a flush or lost.
#pragma once

#include <streambuf>
#include <string>

class ProgressLineBreak {
public:
    ProgressLineBreak();
    ~ProgressLineBreak();
    ProgressLineBreak(const ProgressLineBreak&) = delete;
    ProgressLineBreak& operator=(const ProgressLineBreak&) = delete;

private:
    class Breaker : public std::streambuf {
    public:
        explicit Breaker(std::streambuf* target) : target_(target) {}
        // Passes on what is still held back.
        void release();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        void put(char c);

        std::streambuf* target_;
        bool afterDot_ = false;  // the last character passed on was a dot
        std::string held_;       // the start of a line after dots, while it may still become a message prefix
    };

    std::streambuf* saved_;
    Breaker breaker_;
};
