// The lexical layer of ray files: whitespace-separated tokens with "//" line
// comments and "/*" ... "*/" block comments recognised where a token begins,
// and the typed readers built on them. Failures print one line on std::cerr
// and put the stream into its failed state; nothing throws.
#pragma once

#include <iosfwd>

#include "lexer/limits.h"

// Reads the next token after skipping comments into buffer (at most
// capacity - 1 characters, always terminated). Returns buffer, or null with
// the buffer empty and the stream failed when no token could be read.
// A token that does not fit the buffer, or that holds a NUL character, is
// rejected with an "ERROR: " line: it is consumed, the buffer is left empty,
// the stream fails and null is returned.
char* readToken(std::istream& in, char* buffer, int capacity);

// Like readToken, but leaves the read position where it was when a token was
// found. The stream's error state is cleared afterwards, so a peek at the end
// of the input gives an empty token and a stream that is not marked failed.
char* peekToken(std::istream& in, char* buffer, int capacity);

// Reads one token (comments skipped) and discards it.
void skipToken(std::istream& in);

// The value of the next token's longest decimal prefix (sign, digits with an
// optional point, optional exponent). A token that does not begin with a
// decimal number reads as 0 without a message; "inf", "nan" and hexadecimal
// forms are not numbers ("0x10" reads as 0). A value out of range prints
// "ERROR: expected double, got <token>", fails the stream and gives 0.
// Returns 0 at once on a failed stream, and 0 when no token is left.
double readDouble(std::istream& in);

// The same for base-10 integers in the 32-bit signed range; out of range
// prints "ERROR: expected int, got <token>", fails the stream and gives 0.
int readInt(std::istream& in);
