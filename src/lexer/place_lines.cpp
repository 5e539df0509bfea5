#include "lexer/place_lines.h"

#include <new>

namespace {

constexpr char kError[] = "ERROR: ";
constexpr char kWarning[] = "WARNING: ";

// Advances a match of prefix by one character. The first letter of either
// prefix does not recur in it, so a mismatch can only restart the match at
// this character.
bool advance(int& matched, const char* prefix, int length, char c) {
    if (c == prefix[matched]) {
        if (++matched == length) {
            matched = 0;
            return true;
        }
        return false;
    }
    matched = c == prefix[0] ? 1 : 0;
    return false;
}

}  // namespace

void PlaceLines::finish() {
    if (pending_.empty()) return;
    target_->sputn(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
}

void PlaceLines::lineEnded() {
    atLineStart_ = true;
    errorMatched_ = 0;
    warningMatched_ = 0;
    // With memory spent the place is left out, and the message stands.
    if (message_) {
        try {
            pending_ = describe_();
        } catch (const std::bad_alloc&) {
            pending_.clear();
        }
    }
    message_ = false;
}

PlaceLines::int_type PlaceLines::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

// The text goes on a line at a time, so the target sees the runs it would
// have seen without this buffer.
std::streamsize PlaceLines::xsputn(const char* s, std::streamsize n) {
    std::streamsize start = 0;  // the first character not passed on yet
    for (std::streamsize i = 0; i < n; ++i) {
        const char c = s[i];
        if (atLineStart_) {
            // Everything before was passed on with the line end before it.
            atLineStart_ = false;
            if (c != ' ') finish();
        }
        if (advance(errorMatched_, kError, sizeof kError - 1, c)) message_ = true;
        if (advance(warningMatched_, kWarning, sizeof kWarning - 1, c)) message_ = true;
        if (c == '\n') {
            target_->sputn(s + start, i + 1 - start);
            start = i + 1;
            lineEnded();
        }
    }
    if (start < n) target_->sputn(s + start, n - start);
    return n;
}

int PlaceLines::sync() { return target_->pubsync(); }
