/*
 * Gives each thread its own stream pointer, null meaning std::cerr, and a stream buffer that hands
 * characters to a string.
 */
#include "util/messages.h"

#include <iostream>

namespace messages {

namespace {

thread_local std::ostream* redirected = nullptr;

}  // namespace

std::ostream& stream() { return redirected != nullptr ? *redirected : std::cerr; }

Redirect::Redirect(std::ostream& out) : saved_(redirected) { redirected = &out; }

// Restoring the saved pointer lets redirects nest, provided they end in reverse order.
Redirect::~Redirect() { redirected = saved_; }

StringAppender::int_type StringAppender::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (target_ != nullptr) target_->push_back(traits_type::to_char_type(c));
    return c;
}

std::streamsize StringAppender::xsputn(const char* s, std::streamsize n) {
    if (target_ != nullptr) target_->append(s, static_cast<std::size_t>(n));
    return n;
}

}  // namespace messages
