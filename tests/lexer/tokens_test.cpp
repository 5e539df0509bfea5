/*
 * Feeds short texts through the token and number readers and checks three things together: the
 * value returned, whether the stream ends up failed, and the exact words on standard error. Most
 * tests are tables whose rows run through one loop, each row on a stream of its own so that no
 * failure carries over. CaptureStderr is set up before the reads it observes, and its text is
 * compared afterwards, an empty string meaning that the reader must stay silent. Later tests turn
 * to scale and position: a file of a million comments, inputs that do not end, and the line and
 * column at which the version keyword is found.
 */
#include "lexer/tokens.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lexer/reading.h"
#include "support/capture.h"

namespace {

// Every token readToken yields until it fails, and what it printed.
struct Lexed {
    // Copies of the tokens, since the buffer they are read into is overwritten by the next read.
    std::vector<std::string> tokens;
    std::string messages;
};

// Loops until readToken returns null, so the last call is a failing one; the checks after the loop
// therefore hold for every text passed in: the stream is failed and the buffer is an empty string.
// The capacity counts the terminator.
Lexed lex(const std::string& text, int capacity = kTokenSize) {
    std::istringstream in(text);
    Lexed result;
    CaptureStderr err;
    std::vector<char> buffer(static_cast<std::size_t>(capacity));
    while (readToken(in, buffer.data(), capacity) != nullptr) result.tokens.push_back(buffer.data());
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(buffer[0], '\0') << "a failed read leaves the buffer empty";
    result.messages = err.text();
    return result;
}

using Tokens = std::vector<std::string>;

TEST(Tokens, CommentRules) {
    struct Case {
        const char* name;
        std::string text;
        Tokens tokens;
        std::string messages;
    };
    const std::string nested = "WARNING: nested block comment ignored\n";
    const std::string open = "WARNING: block comment not closed\n";
    const Case cases[] = {
        {"plain tokens", " a\tb\n\r\v\fc ", {"a", "b", "c"}, ""},
        {"line comment", "// words and /* more\n#sphere", {"#sphere"}, ""},
        {"slashes glued to a token", "#sphere// x", {"#sphere//", "x"}, ""},
        {"slash token that is no comment", "/x /", {"/x", "/"}, ""},
        {"block comment", "a /* b c */ d", {"a", "d"}, ""},
        {"nested opener", "/* a /* b */ c", {"c"}, nested},
        {"nested opener glued", "/* a /*b */ c", {"c"}, nested},
        {"closer glued to a word", "/* a b*/ c */ d", {"d"}, ""},
        {"closer with letters", "/* x */done d", {"d"}, ""},
        {"closer outside a comment", "*/done", {"*/done"}, ""},
        {"opener with closer glued", "/**/ a */ b", {"b"}, ""},
        {"number glued to comment", "2/* x */", {"2/*", "x", "*/"}, ""},
        {"line comment inside block", "/* // */ a", {"a"}, ""},
        {"block opener inside line comment", "// /* \n a", {"a"}, ""},
        {"unclosed block", "a /*", {"a"}, open},
        {"unclosed after words", "/* a b", {}, open},
        {"comment at end without newline", "a // tail", {"a"}, ""},
        {"long comment line", "// " + std::string(5000, 'x') + "\nafter", {"after"}, ""},
        {"long word inside a block", "/* " + std::string(5000, 'x') + " */ after", {"after"}, ""},
    };
    for (const Case& c : cases) {
        // Tokens and messages are compared separately: a nested opener changes no token, so only
        // the warning shows that it was noticed.
        const Lexed got = lex(c.text);
        EXPECT_EQ(got.tokens, c.tokens) << c.name;
        EXPECT_EQ(got.messages, c.messages) << c.name;
    }
}

TEST(Tokens, OverlongTokenIsRejected) {
    // A token must fit capacity - 1 characters; a longer one is consumed,
    // reported, and fails the stream so no truncated name is used.
    std::istringstream in("abcd abcde next");
    // Filled with question marks so that the terminators found below must have been written by
    // readToken.
    char buffer[5] = {'?', '?', '?', '?', '?'};
    CaptureStderr err;
    ASSERT_NE(readToken(in, buffer, 5), nullptr);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(readToken(in, buffer, 5), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(err.text(), "ERROR: token longer than 4 characters: abcd...\n");
    // The failed read took abcd and left the e in the stream, so after the fail state is cleared
    // the next token is e, not next.
    in.clear();
    EXPECT_STREQ(readToken(in, buffer, 5), "e") << "reading stops at the limit";
}

TEST(Tokens, NulCharacterIsRejected) {
    // The length is given because a plain literal would end at the NUL: ok, a blank, a, NUL and b
    // make 6 characters.
    std::istringstream in(std::string("ok a\0b", 6));
    char buffer[16];
    CaptureStderr err;
    EXPECT_STREQ(readToken(in, buffer, 16), "ok");
    EXPECT_EQ(readToken(in, buffer, 16), nullptr);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(err.text(), "ERROR: NUL character in token\n");

    // Inside comments a NUL has no meaning.
    const Lexed commented = lex(std::string("// \0\n/* a\0 */ b", 15));
    EXPECT_EQ(commented.tokens, Tokens{"b"});
    EXPECT_EQ(commented.messages, "");
}

TEST(Tokens, FailedStreamReadsNothing) {
    std::istringstream in("a b");
    // With the fail state set beforehand, the readers must empty the buffer or return 0 without a
    // message, and must consume nothing: after clear() the first token is still a.
    in.setstate(std::ios::failbit);
    char buffer[8] = "zzz";
    CaptureStderr err;
    EXPECT_EQ(readToken(in, buffer, 8), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(readDouble(in), 0.0);
    EXPECT_EQ(readInt(in), 0);
    EXPECT_EQ(err.text(), "");
    in.clear();
    EXPECT_STREQ(readToken(in, buffer, 8), "a");
}

TEST(Tokens, PeekThenReadGivesTheSameToken) {
    std::istringstream in("/* c */ first second");
    char peeked[32], read[32];
    EXPECT_STREQ(peekToken(in, peeked, 32), "first");
    EXPECT_STREQ(readToken(in, read, 32), "first");
    // Skips second, which the end of input terminates. Reaching the end that way is no failure;
    // only the read after it, which finds no token, fails.
    skipToken(in);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(readToken(in, read, 32), nullptr);
}

// Peeking a word that touches the end of input must leave the stream able to deliver it again.
// With nothing left, a peek gives an empty string and keeps the stream good, whereas a read
// returns null and fails it.
TEST(Tokens, PeekAtEndOfInput) {
    std::istringstream in("last");
    char buffer[32];
    EXPECT_STREQ(peekToken(in, buffer, 32), "last") << "a token ended by the end of input";
    EXPECT_STREQ(readToken(in, buffer, 32), "last");
    EXPECT_STREQ(peekToken(in, buffer, 32), "");
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(readToken(in, buffer, 32), nullptr);
    EXPECT_TRUE(in.fail());
}

TEST(Tokens, ReadDouble) {
    struct Case {
        const char* text;
        double value;
        // Whether the stream is failed afterwards; text that is merely not a number warns and
        // leaves it good.
        bool failed;
        std::string message;
    };
    // The longest decimal prefix gives the value, and anything left over earns a warning: 1e+x
    // reads as 1 because an exponent without digits is dropped. Infinity, nan and hexadecimal,
    // which strtod would accept, count as text here. A value out of range fails the stream even
    // with letters behind it, but subnormal numbers and 0e-999 are ordinary values. The message
    // quotes at most 32 characters of the word, and an input without a token fails silently.
    const Case cases[] = {
        {"1e3", 1000, false, ""},
        {"-.5", -0.5, false, ""},
        {"+2.", 2, false, ""},
        {"sphere", 0, false, "WARNING: expected a number, read \"sphere\" as 0\n"},
        {"2.5abc", 2.5, false, "WARNING: expected a number, read \"2.5abc\" as 2.5\n"},
        {"1e", 1, false, "WARNING: expected a number, read \"1e\" as 1\n"},
        {"1e+x", 1, false, "WARNING: expected a number, read \"1e+x\" as 1\n"},
        {".", 0, false, "WARNING: expected a number, read \".\" as 0\n"},
        {"-", 0, false, "WARNING: expected a number, read \"-\" as 0\n"},
        {"inf", 0, false, "WARNING: expected a number, read \"inf\" as 0\n"},
        {"-infinity", 0, false, "WARNING: expected a number, read \"-infinity\" as 0\n"},
        {"nan", 0, false, "WARNING: expected a number, read \"nan\" as 0\n"},
        {"0x10", 0, false, "WARNING: expected a number, read \"0x10\" as 0\n"},
        {"1e999", 0, true, "ERROR: expected double, got 1e999\n"},
        {"1e-400", 0, true, "ERROR: expected double, got 1e-400\n"},
        {"1e-310", 1e-310, false, ""},
        {"-4.9e-324", -4.9e-324, false, ""},
        {"2.2250738585072014e-308", 2.2250738585072014e-308, false, ""},
        {"1O", 1, false, "WARNING: expected a number, read \"1O\" as 1\n"},
        {"--", 0, false, "WARNING: expected a number, read \"--\" as 0\n"},
        {"+-1", 0, false, "WARNING: expected a number, read \"+-1\" as 0\n"},
        {"+.", 0, false, "WARNING: expected a number, read \"+.\" as 0\n"},
        {"-+1", 0, false, "WARNING: expected a number, read \"-+1\" as 0\n"},
        {"+.5", 0.5, false, ""},
        {"1.5.3", 1.5, false, "WARNING: expected a number, read \"1.5.3\" as 1.5\n"},
        {"1e+", 1, false, "WARNING: expected a number, read \"1e+\" as 1\n"},
        {"-nan", 0, false, "WARNING: expected a number, read \"-nan\" as 0\n"},
        {"+inf", 0, false, "WARNING: expected a number, read \"+inf\" as 0\n"},
        {"1e5x", 100000, false, "WARNING: expected a number, read \"1e5x\" as 100000\n"},
        {"0e-999", 0, false, ""},
        {"0.0001e-320", 0, true, "ERROR: expected double, got 0.0001e-320\n"},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijkl", 0, false,
         "WARNING: expected a number, read \"abcdefghijklmnopqrstuvwxyzabcdef...\" as 0\n"},
        {"-1e999xyz", 0, true, "ERROR: expected double, got -1e999xyz\n"},
        {"", 0, true, ""},
        {"/* only a comment */", 0, true, ""},
    };
    for (const Case& c : cases) {
        // Alone, and followed by a blank (read in place when it is a number).
        for (const std::string& text : {std::string(c.text), std::string(c.text) + " "}) {
            std::istringstream in(text);
            CaptureStderr err;
            EXPECT_EQ(readDouble(in), c.value) << text;
            EXPECT_EQ(in.fail(), c.failed) << text;
            EXPECT_EQ(err.text(), c.message) << text;
        }
    }
}

// Every number reads to the bits strtod gives its text (and fails where
// strtod reports a value out of range that is 0 or infinite): the corners
// of rounding and range, and many numbers of random digits and exponents.
TEST(Tokens, ReadDoubleGivesTheBitsOfStrtod) {
    // Many of these sit on or beside a rounding boundary. 9007199254740993 is 2^53 + 1, halfway
    // between two doubles, and goes to the even one, 9007199254740992. 2.4703282292062327e-324
    // lies just under half the smallest subnormal and becomes 0, so it must fail, while the same
    // number ending in 8 lies just over and is kept.
    std::vector<std::string> texts = {
        "0", "-0", "+0", "0.000", "0e999", "-0.0e-999", "000123.4500", "+1.5", "1.", ".1", "9007199254740993",
        "9007199254740992.5", "2.2250738585072011e-308", "2.2250738585072012e-308", "2.2250738585072014e-308",
        "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1.7976931348623157e308",
        "1.7976931348623158e308", "1.7976931348623159e308", "179769313486231580793728971405301e276",
        "0.1000000000000000055511151231257827021181583404541015625",
        "0.1000000000000000055511151231257827021181583404541015624",
        "0.1000000000000000055511151231257827021181583404541015626",
        "123456789012345678901234567890123456789012345678901234567890e-50", "1e23", "8.589973e9", "5e-324",
        "1e-324", "1e308", "1e309", "-1e-400", "1e99999999999999999999", "1e-99999999999999999999",
        "0.00000000000000000000000000000000000000000000000000000000000000000000000001e-250",
    };
    // The fixed seed and the plain remainders below give the same texts on every run, so a failure
    // can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        // Every fourth text has 1 to 40 digits, the others 1 to 17; 17 significant digits are
        // enough to tell any two doubles apart, so the longer ones test digits beyond that.
        const int digits = 1 + static_cast<int>(random() % (i % 4 == 0 ? 40 : 17));
        // Ranges from 0 to digits: 0 puts the point first, as in .123, and digits is a position
        // the loop does not reach, so no point is written.
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        // Half the texts get an exponent from -340 to 319, which passes both ends of the range of
        // a double.
        if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 660) - 340);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // strtod sets errno on an error but does not reset it on success, so a value left from an
        // earlier text would be mistaken for this one's.
        errno = 0;
        const double expected = std::strtod(text.c_str(), nullptr);
        // ERANGE alone is not enough, as strtod may also set it for a subnormal result, which
        // readDouble must accept; nor is a result of 0, which 0e999 gives legitimately.
        const bool outOfRange = errno == ERANGE && (expected == 0.0 || std::isinf(expected));
        // Alone, and followed by a blank and another token (read in place).
        for (const std::string& input : {text, text + " next"}) {
            std::istringstream in(input);
            CaptureStderr err;
            const double value = readDouble(in);
            ASSERT_EQ(in.fail(), outOfRange) << input;
            ASSERT_EQ(err.text(), outOfRange ? "ERROR: expected double, got " + text + "\n" : "") << input;
            if (outOfRange) continue;
            // Compares bytes because == would take -0 and 0 for equal.
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << input << ": " << value << " against " << expected;
        }
    }
}

TEST(Tokens, ReadInt) {
    struct Case {
        const char* text;
        int value;
        bool failed;
        std::string message;
    };
    // Only the leading integer is used, so 12.7 gives 12 and 0x1F gives 0, each with a warning.
    // One past the largest int fails the stream and returns 0 instead of wrapping or clamping, and
    // the 23-digit row does the same for a number beyond 64 bits. The smallest int is written as a
    // subtraction because 2147483648 itself does not fit an int.
    const Case cases[] = {
        {"12.7", 12, false, "WARNING: expected a number, read \"12.7\" as 12\n"},
        {"-42", -42, false, ""},
        {"eleven", 0, false, "WARNING: expected a number, read \"eleven\" as 0\n"},
        {"0x1F", 0, false, "WARNING: expected a number, read \"0x1F\" as 0\n"},
        {"2147483647", 2147483647, false, ""},
        {"-2147483648", -2147483647 - 1, false, ""},
        {"2147483648", 0, true, "ERROR: expected int, got 2147483648\n"},
        {"99999999999", 0, true, "ERROR: expected int, got 99999999999\n"},
        {"99999999999999999999999", 0, true, "ERROR: expected int, got 99999999999999999999999\n"},
        {"", 0, true, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        CaptureStderr err;
        EXPECT_EQ(readInt(in), c.value) << c.text;
        EXPECT_EQ(in.fail(), c.failed) << c.text;
        EXPECT_EQ(err.text(), c.message) << c.text;
    }
}

TEST(Tokens, MillionCommentsFromAFile) {
    const std::string path = testing::TempDir() + "qv_tokens_million_comments_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + ".ray";
    {
        std::ofstream out(path);
        // Two comments a line make a million, all passed over within the single readToken call
        // that returns #sphere; a reader that called itself once per comment would need a million
        // nested calls.
        for (int i = 0; i < 500000; ++i) out << "/* c */ // line\n";
        out << "#sphere 2.5\n";
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.is_open());
    char buffer[kTokenSize];
    EXPECT_STREQ(readToken(in, buffer, kTokenSize), "#sphere");
    EXPECT_EQ(readDouble(in), 2.5);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(readToken(in, buffer, kTokenSize), nullptr);
    // Closed before the removal, since some platforms refuse to delete an open file.
    in.close();
    std::remove(path.c_str());
}

TEST(Tokens, CopyNameIsBoundedAndTerminated) {
    // Room for three characters and the terminator. The result tells whether the whole name
    // fitted: abc does, while abcd is cut to abc and gives false.
    char field[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(copyName(field, sizeof field, "ab"));
    EXPECT_STREQ(field, "ab");
    // This byte held x and lies beyond the terminator of ab, so the rest of the field must be
    // cleared too.
    EXPECT_EQ(field[3], '\0');
    EXPECT_FALSE(copyName(field, sizeof field, "abcd"));
    EXPECT_STREQ(field, "abc");
    EXPECT_TRUE(copyName(field, sizeof field, "abc"));
    EXPECT_STREQ(field, "abc");
}

}  // namespace

namespace {

// An input that never ends: the same character for ever.
class EndlessBuffer : public std::streambuf {
public:
    explicit EndlessBuffer(char c) { fill_.assign(4096, c), setg(fill_.data(), fill_.data(), fill_.data() + fill_.size()); }

protected:
    // Called when the 4096 characters are used up: it rewinds to the start of the same block and
    // returns its first character without consuming it, so the end of input is not reported.
    int_type underflow() override {
        setg(fill_.data(), fill_.data(), fill_.data() + fill_.size());
        return traits_type::to_int_type(fill_[0]);
    }

private:
    // Holds the characters that the stream's read pointers point into, so it must not be resized
    // after the constructor.
    std::string fill_;
};

}  // namespace

TEST(Tokens, AnEndlessWordStopsAtTheLengthLimit) {
    for (const char c : {'x', '\0'}) {
        EndlessBuffer endless(c);
        std::istream in(&endless);
        char buffer[kTokenSize];
        CaptureStderr err;
        EXPECT_EQ(readToken(in, buffer, kTokenSize), nullptr);
        EXPECT_TRUE(in.fail());
        // NUL characters are shown as question marks. An endless run of them is reported as too
        // long, not as a NUL in a token, so the length limit is what ends the read.
        const std::string shown = c == 'x' ? std::string(32, 'x') : std::string(32, '?');
        EXPECT_EQ(err.text(), "ERROR: token longer than 1023 characters: " + shown + "...\n");
        // Without this, skipToVersion could return false merely because the stream had already
        // failed.
        in.clear();
        EXPECT_FALSE(skipToVersion(in)) << "text before the version is bounded too";
    }
}

TEST(Tokens, NumbersLeaveADirectiveKeywordInTheStream) {
    // The keyword stands first, behind a comment, and against the end of input; in each case it
    // must still be readable after two attempts to read a number.
    for (const char* text : {"#sphere -m", "/* note */ #sphere -m", "#sphere"}) {
        std::istringstream in(text);
        CaptureStderr err;
        EXPECT_EQ(readDouble(in), 0.0) << text;
        EXPECT_EQ(readInt(in), 0) << text;
        // The warning comes twice because both calls meet the same word. Leaving it in place means
        // that a missing number does not swallow the directive after it.
        EXPECT_EQ(err.text(), "WARNING: expected a number, read \"#sphere\" as 0\n"
                              "WARNING: expected a number, read \"#sphere\" as 0\n")
            << text;
        char buffer[32];
        EXPECT_STREQ(readToken(in, buffer, 32), "#sphere") << text;
        EXPECT_FALSE(in.fail()) << text;
    }
}

TEST(Tokens, TheVersionKeywordIsFoundWhereAWordStarts) {
    struct Case {
        const char* label;
        std::string text;
        std::string next;  // the token after the keyword's word; empty: no keyword found
        std::uint32_t line, column;  // the keyword's place
    };
    // Columns count bytes from 1, so the three bytes of a byte-order mark put the keyword at
    // column 4, and a tab or a lone carriage return counts as one column. A line comment hides the
    // keyword, but an open block comment does not. A mark or NUL bytes may stand directly before
    // it; an x or a lone \xEF byte may not. Letters glued to the keyword are skipped with it, so
    // the next token is A.
    const Case cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF#version A", "A", 1, 4},
        {"NUL bytes", std::string("\0\0\0#version A", 13), "A", 1, 4},
        {"NUL bytes on a line of their own", std::string("\0\0\n#version A", 13), "A", 2, 1},
        {"3000 NUL bytes", std::string(3000, '\0') + "#version A", "A", 1, 3001},
        {"a word of 3000 characters", std::string(3000, 'x') + "\n\t#version A", "A", 2, 2},
        {"an open block comment", "/* note\n#version A */", "A", 2, 1},
        {"a line comment", "// old #version B\n#version A", "A", 2, 1},
        {"a line comment that ends the input", "words // #version B", "", 0, 0},
        {"inside a word", "x#version B  \xEF#version C " + std::string(1, '\0') + "//#version D\r\n#version A", "A",
         2, 1},
        {"the rest of the keyword's word", "#versionjunk A", "A", 1, 1},
        {"after blanks", "a\tb\vc\fd\re #version A", "A", 1, 11},
        {"none", "plain words", "", 0, 0},
        {"a part of the keyword", "#versio", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::istringstream in(c.text);
        SourceFiles files;
        // currentPlace() gives line and column only while a reading is active, so this must exist
        // before skipToVersion and outlive the checks below.
        const SourceReading reading(in, "t.ray", files);
        CaptureStderr err;
        const bool found = skipToVersion(in);
        EXPECT_EQ(found, !c.next.empty());
        EXPECT_EQ(in.fail(), c.next.empty());
        if (found) {
            // Checked before the next readToken, which would move the current place on to the
            // following token.
            EXPECT_EQ(currentPlace().line, c.line);
            EXPECT_EQ(currentPlace().column, c.column);
            char buffer[64];
            ASSERT_NE(readToken(in, buffer, 64), nullptr);
            EXPECT_EQ(std::string(buffer), c.next);
        }
        EXPECT_EQ(err.text(), "");
    }
}
