// The flag lists that follow a directive keyword: "-x" flags in any order,
// each at most once, ended by a token beginning with "--".
#pragma once

#include <iosfwd>

#include "lexer/limits.h"

// Value type codes of a FlagSpec.
constexpr int FLAG_STRING = 0;  // next token, copied into a char array of `size` characters
constexpr int FLAG_INT = 1;     // next token read with readInt, stored in an int
constexpr int FLAG_DOUBLE = 2;  // next token read with readDouble, stored in a double
constexpr int FLAG_BOOL = 3;    // no value: the flag alone stores true in a bool
constexpr int FLAG_NAME = 4;    // as FLAG_STRING, stored in a std::string; `size` bounds it the same way

// One entry of a directive's flag table.
struct FlagSpec {
    const char* flag;  // flag text including its dash, e.g. "-m"
    int type;          // one of the FLAG_* codes
    bool required;     // the flag must appear in the list
    int size;          // FLAG_STRING: capacity of the destination; otherwise the value's byte size (unused)
    void* value;       // destination: char array, std::string, int, double or bool
};

// Parses a flag list from in against table. flagCount holds the number of
// table entries on entry and the number of flags stored on return. Returns 0
// on success (the stream may still have failed: callers test it after reading
// their fields), or -1 after printing a message and failing the stream.
// A string value that does not fit its destination is rejected: the
// destination is left empty, an "ERROR: " line is printed and -1 returned.
int parseFlags(std::istream& in, FlagSpec* table, int& flagCount);
