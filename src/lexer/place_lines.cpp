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

void PlaceLines::put(char c) {
    if (atLineStart_) {
        atLineStart_ = false;
        if (c != ' ') finish();
    }
    if (advance(errorMatched_, kError, sizeof kError - 1, c)) message_ = true;
    if (advance(warningMatched_, kWarning, sizeof kWarning - 1, c)) message_ = true;
    target_->sputc(c);
    if (c == '\n') {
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
}

PlaceLines::int_type PlaceLines::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    put(traits_type::to_char_type(c));
    return c;
}

std::streamsize PlaceLines::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
}

int PlaceLines::sync() { return target_->pubsync(); }
