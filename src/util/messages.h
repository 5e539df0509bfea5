// The stream that diagnostic text goes to (the messages of lexer/report.h
// write to it). It is std::cerr, unless the calling thread has been pointed
// at another stream: a renderer does that while a thread traces a row, so
// the row's messages can be written out in row order once the rows above it
// are done.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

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

// A stream buffer that appends the text written to it to a string chosen
// with setTarget, each line once: a line (up to and including its line end)
// that the target holds already is counted instead of appended again. When
// the target changes or the buffer ends, the counts are appended to the
// target as records that RepeatedLines reads, after any unfinished line.
// It has no buffer of its own, so nothing is allocated until text actually
// arrives; with no target the text is dropped.
class StringAppender : public std::streambuf {
public:
    StringAppender() = default;
    ~StringAppender() override;
    StringAppender(const StringAppender&) = delete;
    StringAppender& operator=(const StringAppender&) = delete;

    void setTarget(std::string* target);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    struct Line {
        std::string text;
        std::uint64_t count;
    };
    void take(char c);
    // Appends the unfinished line and the counts to the target.
    void finishTarget();

    std::string* target_ = nullptr;
    std::string pending_;      // the line being written, not yet ended
    std::vector<Line> lines_;  // the target's lines, each with how often it came
};

// Writes texts made by StringAppender (the messages of the rows of a render,
// in row order) to a stream, each line once: a line met before, in this text
// or an earlier one, is counted instead, and writeCounts tells how often each
// came. So a message that many rays give is one line and one count, the same
// at any thread count.
class RepeatedLines {
public:
    void write(std::ostream& out, const std::string& text);
    // "<line> (<n> times in this render)" for each line that came more than
    // once, in the order they came first.
    void writeCounts(std::ostream& out) const;

private:
    struct Line {
        std::string text;
        std::uint64_t count;
    };
    Line* find(const char* text, std::size_t length);

    std::vector<Line> lines_;
};

}  // namespace messages
