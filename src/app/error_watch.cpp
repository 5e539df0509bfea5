#include "app/error_watch.h"

#include <iostream>

namespace {
constexpr char kErrorPrefix[] = "ERROR: ";
constexpr int kErrorPrefixLength = sizeof kErrorPrefix - 1;
}  // namespace

ErrorWatch::ErrorWatch() : saved_(std::cerr.rdbuf()), forwarder_(saved_) { std::cerr.rdbuf(&forwarder_); }

ErrorWatch::~ErrorWatch() { std::cerr.rdbuf(saved_); }

// "ERROR: " is matched wherever it stands, not only at a line start: the
// vector warnings end without a line end, so an error message may follow one
// on the same line. Tokens echoed by messages hold no blank, so the text
// cannot come from a scene's own words.
void ErrorWatch::Forwarder::note(char c) {
    if (sawError_) return;
    if (c == kErrorPrefix[matched_]) {
        if (++matched_ == kErrorPrefixLength) sawError_ = true;
    } else {
        // The prefix's first letter does not recur in it, so a mismatch can
        // only restart the match at this character.
        matched_ = c == kErrorPrefix[0] ? 1 : 0;
    }
}

ErrorWatch::Forwarder::int_type ErrorWatch::Forwarder::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    note(traits_type::to_char_type(c));
    return target_->sputc(traits_type::to_char_type(c));
}

std::streamsize ErrorWatch::Forwarder::xsputn(const char* s, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) note(s[i]);
    return target_->sputn(s, n);
}

int ErrorWatch::Forwarder::sync() { return target_->pubsync(); }
