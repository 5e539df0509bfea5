// Strict number reading for command-line values: what reads, what is not a
// number and what is out of range.
#include "app/flag_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Texts are fed to readInteger and readFiniteNumber, which report through a NumberRead and touch
// their output argument only when the result is ok. The last test runs the flag wrappers built for
// the command line, which return an accepted value directly and end the process on a refused one.
// Each IntegerCase brings its own range, and both ends of it are accepted. Its value counts only
// in rows that expect ok; the zeros elsewhere are fillers.
struct IntegerCase {
    std::string text;
    long long min;
    long long max;
    NumberRead expected;
    long long value;  // when ok
};

// Form decides between a number and notANumber: "1.0" and "1e3" are refused although their values
// are whole. A run of digits too long for long long is still a number, so it gives tooLarge or
// tooSmall by its sign. "4294967297" is 2^32 + 1 and would turn into 1 if it were cut to 32 bits
// before the range check.
TEST(FlagValues, IntegersReadOnlyWhenTheWholeTextIsOneInRange) {
    const std::vector<IntegerCase> cases = {
        {"1", 1, INT_MAX, NumberRead::ok, 1},
        {"007", 1, INT_MAX, NumberRead::ok, 7},
        {"+12", 1, INT_MAX, NumberRead::ok, 12},
        {"-3", INT_MIN, INT_MAX, NumberRead::ok, -3},
        {"2147483647", 1, INT_MAX, NumberRead::ok, INT_MAX},
        {"-2147483648", INT_MIN, INT_MAX, NumberRead::ok, INT_MIN},
        {"0", 0, INT_MAX, NumberRead::ok, 0},
        {"-0", 0, INT_MAX, NumberRead::ok, 0},
        {"2147483648", 1, INT_MAX, NumberRead::tooLarge, 0},
        {"4294967297", 1, INT_MAX, NumberRead::tooLarge, 0},
        {"99999999999999999999999", 1, INT_MAX, NumberRead::tooLarge, 0},
        {"-2147483649", INT_MIN, INT_MAX, NumberRead::tooSmall, 0},
        {"-99999999999999999999999", 0, INT_MAX, NumberRead::tooSmall, 0},
        {"0", 1, INT_MAX, NumberRead::tooSmall, 0},
        {"-1", 0, INT_MAX, NumberRead::tooSmall, 0},
        {"", 0, INT_MAX, NumberRead::notANumber, 0},
        {"abc", 0, INT_MAX, NumberRead::notANumber, 0},
        {"2.5e3", 0, INT_MAX, NumberRead::notANumber, 0},
        {"1.0", 0, INT_MAX, NumberRead::notANumber, 0},
        {"1e3", 0, INT_MAX, NumberRead::notANumber, 0},
        {"12abc", 0, INT_MAX, NumberRead::notANumber, 0},
        {" 12", 0, INT_MAX, NumberRead::notANumber, 0},
        {"12 ", 0, INT_MAX, NumberRead::notANumber, 0},
        {"0x10", 0, INT_MAX, NumberRead::notANumber, 0},
        {"+", 0, INT_MAX, NumberRead::notANumber, 0},
        {"-", INT_MIN, INT_MAX, NumberRead::notANumber, 0},
        {"--1", INT_MIN, INT_MAX, NumberRead::notANumber, 0},
        {".5", 0, INT_MAX, NumberRead::notANumber, 0},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // A marker that no ok row expects, so a refused read that writes anything to its output
        // shows up below.
        long long value = 12345;
        EXPECT_EQ(readInteger(c.text.c_str(), c.min, c.max, value), c.expected);
        EXPECT_EQ(value, c.expected == NumberRead::ok ? c.value : 12345);
    }
}

// There are no range fields here, because the loop passes the same lower bound, 0.0, for every
// row.
struct NumberCase {
    std::string text;
    NumberRead expected;
    double value;  // when ok
};

// Finiteness comes before the bound: "-infinity" is notFinite, not tooSmall, and "1e999", which
// overflows a double, is notFinite as well. "-1e-400" underflows to zero, which is not below 0.0,
// so it reads as ok. Hexadecimal forms and "nan(1)" are refused although strtod would take them.
TEST(FlagValues, FiniteNumbersReadOnlyWhenTheWholeTextIsOne) {
    const std::vector<NumberCase> cases = {
        {"0.001", NumberRead::ok, 0.001},
        {"1", NumberRead::ok, 1.0},
        {"2.5e3", NumberRead::ok, 2500.0},
        {"1E-2", NumberRead::ok, 0.01},
        {".5", NumberRead::ok, 0.5},
        {"5.", NumberRead::ok, 5.0},
        {"+0.25", NumberRead::ok, 0.25},
        {"1e-400", NumberRead::ok, 0.0},  // underflows to zero: still a number
        {"-0.5", NumberRead::tooSmall, 0},
        {"-1e-400", NumberRead::ok, 0.0},
        {"nan", NumberRead::notFinite, 0},
        {"NAN", NumberRead::notFinite, 0},
        {"inf", NumberRead::notFinite, 0},
        {"-infinity", NumberRead::notFinite, 0},
        {"1e999", NumberRead::notFinite, 0},
        {"+Inf", NumberRead::notFinite, 0},
        {"nan(1)", NumberRead::notANumber, 0},
        {"0x1p3", NumberRead::notANumber, 0},
        {"0x10", NumberRead::notANumber, 0},
        {"", NumberRead::notANumber, 0},
        {"abc", NumberRead::notANumber, 0},
        {"0.1%", NumberRead::notANumber, 0},
        {" 1", NumberRead::notANumber, 0},
        {"1 ", NumberRead::notANumber, 0},
        {".", NumberRead::notANumber, 0},
        {"1e", NumberRead::notANumber, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        double value = 42.0;
        EXPECT_EQ(readFiniteNumber(c.text.c_str(), 0.0, value), c.expected);
        if (c.expected == NumberRead::ok) {
            EXPECT_EQ(value, c.value);
            // Negative zero compares equal to 0.0, so the line above cannot tell them apart. The
            // row "-1e-400" needs this check to show that the sign is dropped.
            EXPECT_FALSE(std::signbit(value));
        } else {
            EXPECT_EQ(value, 42.0);
        }
    }
}

// EXPECT_EXIT runs its statement in a child process, so the exit does not end the test program.
// The pattern is matched against the child's standard error; its anchors leave no room for a
// second line, and the brackets are escaped because they would otherwise form groups.
TEST(FlagValues, RefusedValuesEndTheProcessWithOneLineNamingTheFlag) {
    EXPECT_EQ(intFlagValue("4", "-t", "thread count", 1, 64), 4);
    EXPECT_EQ(finiteFlagValue("-0", "-c", "contribution limit", 0.0), 0.0);
    EXPECT_EXIT(intFlagValue("65", "-t", "thread count", 1, 64), testing::ExitedWithCode(255),
                "^ERROR: invalid value for -t \\(thread count\\): \"65\" is out of range \\(1 to 64\\)\n$");
    // A value under the range gets the same wording as one over it, with both limits named.
    EXPECT_EXIT(intFlagValue("0", "-t", "thread count", 1, 64), testing::ExitedWithCode(255),
                "^ERROR: invalid value for -t \\(thread count\\): \"0\" is out of range \\(1 to 64\\)\n$");
    EXPECT_EXIT(intFlagValue("2147483648", "-z", "width", 1, INT_MAX), testing::ExitedWithCode(255),
                "^ERROR: invalid value for -z \\(width\\): \"2147483648\" is out of range \\(1 to 2147483647\\)\n$");
    EXPECT_EXIT(finiteFlagValue("0x10", "-c", "contribution limit", 0.0), testing::ExitedWithCode(255),
                "^ERROR: invalid value for -c \\(contribution limit\\): \"0x10\" is not a decimal number\n$");
    EXPECT_EXIT(positiveFlagValue("nan", "-a", "adaptive threshold"), testing::ExitedWithCode(255),
                "^ERROR: invalid value for -a \\(adaptive threshold\\): \"nan\" is not a finite number\n$");
    // With only a lower limit to name, the message says "is below" instead of giving a range.
    EXPECT_EXIT(finiteFlagValue("-1", "-q", "quality", 0.5), testing::ExitedWithCode(255),
                "^ERROR: invalid value for -q \\(quality\\): \"-1\" is below 0.5\n$");
}

}  // namespace
