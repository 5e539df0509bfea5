/*
 * A stream buffer put in place of std::cerr's own passes characters on one by one, and holds them
 * back only when one right after a dot could begin a message head. Held text that grows into a
 * whole head goes out behind a newline; text that stops matching goes out unchanged.
 */
#include "app/progress_line.h"

#include <iostream>

namespace {

const std::string kPrefixes[] = {"ERROR: ", "WARNING: "};

bool isPrefixOfAMessageHead(const std::string& text) {
    for (const std::string& prefix : kPrefixes)
        if (prefix.compare(0, text.size(), text) == 0) return true;
    return false;
}

bool isMessageHead(const std::string& text) {
    for (const std::string& prefix : kPrefixes)
        if (text == prefix) return true;
    return false;
}

}  // namespace

ProgressLineBreak::ProgressLineBreak() : saved_(std::cerr.rdbuf()), breaker_(saved_) { std::cerr.rdbuf(&breaker_); }

ProgressLineBreak::~ProgressLineBreak() {
    // Held text must go out before the old buffer returns, or a message cut short would be lost.
    breaker_.release();
    std::cerr.rdbuf(saved_);
}

void ProgressLineBreak::Breaker::release() {
    if (held_.empty()) return;
    target_->sputn(held_.data(), static_cast<std::streamsize>(held_.size()));
    // Held text can itself end in a dot: "E." is released as no head, and the next character may
    // again start one.
    afterDot_ = held_.back() == '.';
    held_.clear();
}

void ProgressLineBreak::Breaker::put(char c) {
    if (!held_.empty()) {
        held_ += c;
        if (isMessageHead(held_)) {
            target_->sputc('\n');
            release();
        } else if (!isPrefixOfAMessageHead(held_)) {
            release();
        }
        return;
    }
    // After dots, the "W" of "Writing" is held; "Wr" matches no head, so both letters then follow
    // the dots.
    if (afterDot_ && isPrefixOfAMessageHead(std::string(1, c))) {
        held_ = c;
        return;
    }
    target_->sputc(c);
    afterDot_ = c == '.';
}

ProgressLineBreak::Breaker::int_type ProgressLineBreak::Breaker::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    put(traits_type::to_char_type(c));
    return c;
}

std::streamsize ProgressLineBreak::Breaker::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) put(s[i]);
    return n;
}

// Every message is written whole between flushes, so a head still held at a
// flush is not a message head: it goes out as it is.
int ProgressLineBreak::Breaker::sync() {
    release();
    return target_->pubsync();
}
