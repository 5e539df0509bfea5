// Strict reading of the numbers that command-line flags take: the whole
// argument must be the number, in the flag's range. The *FlagValue forms
// print one line naming the flag and end the process with status -1 when the
// value is refused.
#pragma once

#include <climits>

enum class NumberRead { ok, notANumber, notFinite, tooSmall, tooLarge };

// A decimal integer: an optional sign and digits, nothing else (no blanks,
// no fraction, no exponent). value is set only when the result is ok; text
// beyond the range of long long counts as too small or too large.
NumberRead readInteger(const char* text, long long min, long long max, long long& value);

// A finite decimal number (sign, digits, fraction, exponent), at least min.
// Hexadecimal forms and other text are not a number; infinities, NaN and a
// value too large for a double (it would read as infinite) are not finite.
// value is set only when the result is ok.
NumberRead readFiniteNumber(const char* text, double min, double& value);

// The value of flag (as "-z") read with readInteger; what names the value in
// the message ("width"). A value below min or above
// max is refused with the range.
int intFlagValue(const char* text, const char* flag, const char* what, int min = INT_MIN, int max = INT_MAX);

// The value of flag read with readFiniteNumber, which must be above 0.
double positiveFlagValue(const char* text, const char* flag, const char* what);

// The value of flag read with readFiniteNumber; -0 reads as 0.
double finiteFlagValue(const char* text, const char* flag, const char* what, double min);
