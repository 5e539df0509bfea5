// Tells whether anything written to std::cerr while the watch lives was an
// error message, one holding "ERROR: ". Every character still goes
// straight through to the stream's own buffer, so messages appear exactly as
// they would without the watch.
#pragma once

#include <streambuf>

class ErrorWatch {
public:
    ErrorWatch();
    ~ErrorWatch();
    ErrorWatch(const ErrorWatch&) = delete;
    ErrorWatch& operator=(const ErrorWatch&) = delete;

    bool sawError() const { return forwarder_.sawError(); }

private:
    // Passes every character on unbuffered and looks for "ERROR: ".
    class Forwarder : public std::streambuf {
    public:
        explicit Forwarder(std::streambuf* target) : target_(target) {}
        bool sawError() const { return sawError_; }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        void note(char c);

        std::streambuf* target_;
        int matched_ = 0;  // characters of "ERROR: " matched so far
        bool sawError_ = false;
    };

    std::streambuf* saved_;
    Forwarder forwarder_;
};
