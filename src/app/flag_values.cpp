/*
 * Turns the text of a command-line flag into a number, or ends the process with one error line.
 * The two read functions only classify: they return a NumberRead and leave the caller's value
 * alone unless the result is ok. The three FlagValue functions call them and pass each other
 * result to refuse, which words the message and exits, so a caller gets back only an accepted
 * value.
 */
#include "app/flag_values.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "lexer/report.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The start of a number: a digit, or a sign or point followed by one.
bool startsLikeANumber(const char* text) {
    // The strto functions skip leading blanks, so " 5" would pass without this check. An empty
    // string or a lone sign stops at the terminating zero, which is no digit.
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    if (*p == '.') ++p;
    return isDigit(*p);
}

// "inf", "infinity" or "nan" in any letter case, with an optional sign.
bool namesANonFiniteValue(const char* text) {
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    std::string word(p);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "inf" || word == "infinity" || word == "nan";
}

// Since this never returns, the value-returning functions below can end in a call to it without a
// return statement.
[[noreturn]] void refuse(const char* flag, const char* what, const char* text, const std::string& reason) {
    report::error(report::kNowhere, "invalid value for ", flag, " (", what, "): \"", text, "\" ", reason);
    std::exit(-1);
}

// Refuses a value that readFiniteNumber did not take as a number.
void refuseNotANumber(const char* flag, const char* what, const char* text, NumberRead result) {
    // Returns for ok, tooSmall and tooLarge, which the caller must still handle.
    if (result == NumberRead::notANumber) refuse(flag, what, text, "is not a decimal number");
    if (result == NumberRead::notFinite) refuse(flag, what, text, "is not a finite number");
}

}  // namespace

NumberRead readInteger(const char* text, long long min, long long max, long long& value) {
    if (!startsLikeANumber(text)) return NumberRead::notANumber;
    errno = 0;
    char* end = nullptr;
    const long long read = std::strtoll(text, &end, 10);
    // Trailing text is tested before the range, so "12abc" is not a number however many digits
    // come first.
    if (end == text || *end != '\0') return NumberRead::notANumber;
    // On overflow strtoll returns the nearest limit of long long, whose sign tells the direction.
    // Without this test that limit would pass as a real value when min or max reaches it.
    if (errno == ERANGE) return read < 0 ? NumberRead::tooSmall : NumberRead::tooLarge;
    if (read < min) return NumberRead::tooSmall;
    if (read > max) return NumberRead::tooLarge;
    value = read;
    return NumberRead::ok;
}

NumberRead readFiniteNumber(const char* text, double min, double& value) {
    // Must come first: startsLikeANumber would turn "inf" away as notANumber and the message would
    // be the wrong one.
    if (namesANonFiniteValue(text)) return NumberRead::notFinite;
    // strtod also takes hexadecimal forms; they are not decimal numbers.
    if (!startsLikeANumber(text) || std::strpbrk(text, "xX") != nullptr) return NumberRead::notANumber;
    errno = 0;
    char* end = nullptr;
    const double read = std::strtod(text, &end);
    if (end == text || *end != '\0') return NumberRead::notANumber;
    // Tested before min, so "-1e999" is notFinite rather than tooSmall.
    if (!std::isfinite(read)) return NumberRead::notFinite;
    // Underflow gives a representable value near zero; only overflow (an
    // infinite result, refused above) is out of reach.
    if (read < min) return NumberRead::tooSmall;
    value = read + 0.0;  // -0 becomes 0
    return NumberRead::ok;
}

int intFlagValue(const char* text, const char* flag, const char* what, int min, int max) {
    long long value = 0;
    const NumberRead result = readInteger(text, min, max, value);
    // The cast cannot lose digits, as min and max are ints.
    if (result == NumberRead::ok) return static_cast<int>(value);
    if (result == NumberRead::notANumber) refuse(flag, what, text, "is not a whole number");
    refuse(flag, what, text, "is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
}

double finiteFlagValue(const char* text, const char* flag, const char* what, double min) {
    double value = 0.0;
    const NumberRead result = readFiniteNumber(text, min, value);
    if (result == NumberRead::ok) return value;
    // After this only tooSmall is left, hence the single reason below.
    refuseNotANumber(flag, what, text, result);
    std::ostringstream reason;
    reason << "is below " << min;
    refuse(flag, what, text, reason.str());
}

double positiveFlagValue(const char* text, const char* flag, const char* what) {
    double value = 0.0;
    const NumberRead result = readFiniteNumber(text, 0.0, value);
    refuseNotANumber(flag, what, text, result);
    // The minimum of 0 lets zero through as ok, so the second test refuses "0", "-0" and a value
    // such as "1e-999" that underflows to zero.
    if (result != NumberRead::ok || !(value > 0.0)) refuse(flag, what, text, "is not above 0");
    return value;
}
