/*
 * Runs short flag lists through parseFlags and compares its return value, the number of flags it
 * counted, the stream state and the exact text on stderr. Fields supplies a table aimed at its own
 * members; parse feeds the text in and then reads one more token, so an outcome also shows where
 * in the input parsing stopped. A new Fields is made for every input, because values left by one
 * run would hide what the next one wrote.
 */
#include "lexer/flags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "lexer/tokens.h"
#include "support/capture.h"

namespace {

// The destinations of a shape-like flag table: -n S, -m S required, -t B,
// -u D, plus -o I for integer values.
struct Fields {
    char name[kNameSize];
    char material[kNameSize];
    bool textured = false;
    double scale = 0;
    int octaves = 0;
    FlagSpec table[5];

    // The table is filled with the addresses of this object's own members, so a copied Fields
    // would still write into the one it was copied from. Pass it by reference, as parse does.
    Fields() {
        std::memset(name, 'x', sizeof name);  // shows what was written
        std::memset(material, 0, sizeof material);
        table[0] = {"-n", FLAG_STRING, false, kNameSize, name};
        table[1] = {"-m", FLAG_STRING, true, kNameSize, material};
        table[2] = {"-t", FLAG_BOOL, false, 1, &textured};
        table[3] = {"-u", FLAG_DOUBLE, false, 8, &scale};
        table[4] = {"-o", FLAG_INT, false, 4, &octaves};
    }
};

// The result and the stream state are kept apart because they can disagree: with "-m a -o
// 99999999999 --" the result is 0 while the stream has failed.
struct Outcome {
    int result;
    int count;
    bool failed;
    std::string messages;
    std::string next;  // the token after the flags, "" when none
};

// The count goes in as the number of table entries and comes back as the number of flags read. The
// fail state and the messages must be saved before clear() and the extra readToken, which would
// change the first and could add to the second.
Outcome parse(Fields& f, const std::string& text, int entries = 5) {
    std::istringstream in(text);
    Outcome o;
    CaptureStderr err;
    o.count = entries;
    o.result = parseFlags(in, f.table, o.count);
    o.failed = in.fail();
    o.messages = err.text();
    in.clear();
    char buffer[kTokenSize];
    o.next = readToken(in, buffer, kTokenSize) ? buffer : "";
    return o;
}

TEST(Flags, ParsesEveryTypeInAnyOrder) {
    Fields f;
    const Outcome o = parse(f, "-u 0.5 // comment\n -o 3 -t -m /* c */ gold -n ball -- 1 2 3");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.count, 5);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(o.messages, "");
    EXPECT_EQ(o.next, "1");
    EXPECT_STREQ(f.material, "gold");
    EXPECT_STREQ(f.name, "ball");
    for (std::size_t i = std::strlen("ball"); i < sizeof f.name; ++i) ASSERT_EQ(f.name[i], '\0') << "zero-filled";
    EXPECT_TRUE(f.textured);
    EXPECT_EQ(f.scale, 0.5);
    EXPECT_EQ(f.octaves, 3);
}

TEST(Flags, OrderOfChecks) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        int count;
        bool failed;
        std::string messages;
        std::string next;
    };
    // A failed number still counts, a missing string does not: "-u 1e999" gives 1, while "-m a -n"
    // gives 1 for -m alone. A duplicate is reported before its value is read, which leaves
    // "silver" as the next token.
    const Case cases[] = {
        {"empty list", "-- 1", -1, 0, true, "ERROR: missing required flag: -m\n", "1"},
        {"end marker with more dashes", "-m a ---x 1", 0, 1, false, "", "1"},
        {"duplicate flag", "-m gold -m silver --", -1, 1, true, "ERROR: duplicate flag: -m\n", "silver"},
        {"unlisted flag then its value", "-q 5 -m a --", -1, 0, true,
         "WARNING: ignoring unrecognized flag: -q\nERROR: unexpected symbol: 5\n", "-m"},
        {"negative number taken for a flag", "-m a -1 --", 0, 1, false,
         "WARNING: ignoring unrecognized flag: -1\n", ""},
        {"glued flag and value", "-mgold -m a --", 0, 1, false, "WARNING: ignoring unrecognized flag: -mgold\n", ""},
        {"symbol where a flag belongs", "gold --", -1, 0, true, "ERROR: unexpected symbol: gold\n", "--"},
        {"double flag eats the end marker", "-m a -u -- -- 7", 0, 2, false,
         "WARNING: expected a number, read \"--\" as 0\n", "7"},
        {"string flag at end of input", "-m a -n", -1, 1, true, "ERROR: couldn't read next token\n", ""},
        {"end of input before the marker", "-m a", -1, 1, true, "ERROR: couldn't read next token\n", ""},
        {"failed number ends the loop", "-u 1e999 -m a --", -1, 1, true,
         "ERROR: expected double, got 1e999\nWARNING: -- never reached\nERROR: missing required flag: -m\n", "-m"},
        {"failed int, required flag present", "-m a -o 99999999999 --", 0, 2, true,
         "ERROR: expected int, got 99999999999\nWARNING: -- never reached\n", "--"},
    };
    for (const Case& c : cases) {
        Fields f;
        const Outcome o = parse(f, c.text);
        EXPECT_EQ(o.result, c.result) << c.name;
        EXPECT_EQ(o.count, c.count) << c.name;
        EXPECT_EQ(o.failed, c.failed) << c.name;
        EXPECT_EQ(o.messages, c.messages) << c.name;
        EXPECT_EQ(o.next, c.next) << c.name;
    }
}

TEST(Flags, DuplicateKeepsFirstValue) {
    Fields f;
    parse(f, "-m gold -m silver --");
    EXPECT_STREQ(f.material, "gold");
}

TEST(Flags, MissingStringValueLeavesFieldEmpty) {
    Fields f;
    parse(f, "-m a -n");
    for (char c : f.name) ASSERT_EQ(c, '\0');
}

// With no entries even the end marker stays in the stream, so the next token is "--" and not "1".
TEST(Flags, EmptyTableReadsNothing) {
    Fields f;
    const Outcome o = parse(f, "-- 1", 0);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.count, 0);
    EXPECT_EQ(o.messages, "");
    EXPECT_EQ(o.next, "--");
}

TEST(Flags, InvalidTypeCode) {
    Fields f;
    f.table[2].type = 7;
    const Outcome o = parse(f, "-m a -t --");
    EXPECT_EQ(o.result, -1);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.messages, "ERROR: invalid flag type: 7\n");
}

// The limit is kNameSize - 1 = 127 characters plus the terminator: 127 pass, 128 fail. The
// overlong value is taken from the stream all the same, which is why "-m" comes next.
TEST(Flags, OverlongStringValueIsRejected) {
    Fields f;
    const std::string fits(kNameSize - 1, 'a');
    Outcome o = parse(f, "-m " + fits + " --");
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(std::string(f.material), fits);

    Fields g;
    const std::string tooLong(kNameSize, 'b');
    o = parse(g, "-n " + tooLong + " -m a --");
    EXPECT_EQ(o.result, -1);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.messages, "ERROR: value of flag -n longer than 127 characters: " + tooLong + "\n");
    for (char c : g.name) ASSERT_EQ(c, '\0') << "no partial name is kept";
    EXPECT_EQ(o.next, "-m");
}

}  // namespace
