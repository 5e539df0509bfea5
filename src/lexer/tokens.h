// The lexical layer of ray files: whitespace-separated tokens with "//" line
// comments and "/*" ... "*/" block comments recognised where a token begins,
// and the typed readers built on them. Failures write one message (lexer/report.h)
// and put the stream into its failed state; nothing throws.
#pragma once

#include <iosfwd>

#include "lexer/limits.h"

// Reads the next token after skipping comments into buffer (at most
// capacity - 1 characters, always terminated). Returns buffer, or null with
// the buffer empty and the stream failed when no token could be read.
// A token that does not fit the buffer, or that holds a NUL character, is
// rejected with an "ERROR: " line: the buffer is left empty, the stream fails
// and null is returned. A token too long is read no further than the limit,
// so an endless one (a device that never ends) fails at once.
// While a scene file is read (lexer/reading.h) the reader counts the lines
// and columns it passes, so messages can name the token's place.
char* readToken(std::istream& in, char* buffer, int capacity);

// The bytes of text before the version line that skipToVersion passes at
// most: a source that never ends (a device) is given up after them.
constexpr unsigned long long kTextBeforeVersionLimit = 1ull << 24;

// Skips the text before the version line without reading it as tokens, up
// to and including the word that begins with "#version" (the version
// directive). That word starts a line or follows a blank (space, tab, line
// end, carriage return, vertical tab or form feed); NUL bytes and UTF-8
// byte-order marks may stand before it in the word. A word that begins with
// "//" hides the rest of its line; "/*" has no meaning here, nor does the
// length of a word or a NUL byte. Returns true with the keyword as the token
// messages name; false, with the stream failed, when the input ends (or a
// read of it fails) without one, or after kTextBeforeVersionLimit bytes.
bool skipToVersion(std::istream& in);

// Whether the next token begins a flag list: a dash followed by a letter
// (not a number such as "-1" or "-.5"). Blanks before it are passed over,
// nothing else: a comment in front of the token is not looked behind. The
// token itself stays in the stream, in any stream, seekable or not.
bool nextTokenStartsFlags(std::istream& in);

// Like readToken, but leaves the read position where it was when a token was
// found. The stream's error state is cleared afterwards, so a peek at the end
// of the input gives an empty token and a stream that is not marked failed.
char* peekToken(std::istream& in, char* buffer, int capacity);

// Reads one token (comments skipped) and discards it.
void skipToken(std::istream& in);

// The value of the next token's longest decimal prefix (sign, digits with an
// optional point, optional exponent); a token that does not begin with a
// decimal number reads as 0. "inf", "nan" and hexadecimal forms are not
// numbers ("0x10" reads as 0). A token that is not entirely a number prints
// "WARNING: expected a number, read "<token>" as <value>" (the token cut to
// its first 32 characters and "..."); when it begins with "#" (a directive
// keyword) it is not consumed but stays in the stream for the next read,
// and while a scene file is read the numbers after it that meet the same
// keyword again do not repeat the warning. A
// value too large, or too small to be told from 0, prints "ERROR: expected
// double, got <token>", fails the stream and gives 0; subnormal values read.
// Returns 0 at once on a failed stream, and 0 when no token is left.
double readDouble(std::istream& in);

// The same for base-10 integers in the 32-bit signed range; out of range
// prints "ERROR: expected int, got <token>", fails the stream and gives 0.
// "12.7" reads as 12 with the warning.
int readInt(std::istream& in);
