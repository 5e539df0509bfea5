// The stream that diagnostic text goes to. It is std::cerr, unless the
// calling thread has been pointed at another stream: a renderer does that
// while a thread traces a row, so the row's messages can be written out in
// row order once the rows above it are done.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace messages {

// This thread's diagnostic stream: std::cerr unless a Redirect is alive on
// this thread.
std::ostream& stream();

// While alive, this thread's stream() is `out`; the previous stream comes
// back when it ends. Costs two thread-local pointer stores.
class Redirect {
public:
    explicit Redirect(std::ostream& out);
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    std::ostream* saved_;
};

// A stream buffer that appends every character written to it to a string
// chosen with setTarget. It has no buffer of its own, so nothing is
// allocated until text actually arrives; with no target the text is dropped.
class StringAppender : public std::streambuf {
public:
    void setTarget(std::string* target) { target_ = target; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    std::string* target_ = nullptr;
};

}  // namespace messages
