// The stream buffer that adds place lines after message lines.
#include "lexer/place_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace {

// The place text contains a running number, so the expected strings show how often and in what
// order the callback ran: f:1:1 for the first place, f:2:1 for the second. Without finish(), the
// result is what has reached the target after a flush alone.
std::string throughPlaceLines(const std::string& written, bool finish = true) {
    std::ostringstream target;
    int calls = 0;
    PlaceLines lines(target.rdbuf(), [&calls] { return "  --> f:" + std::to_string(++calls) + ":1\n"; });
    std::ostream out(&lines);
    out << written << std::flush;
    if (finish) lines.finish();
    return target.str();
}

TEST(PlaceLines, MessageLinesGetTheirPlace) {
    struct Case {
        const char* label;
        std::string written;
        std::string expected;
    };
    // A place is held back until a line arrives that is not a continuation: "ERROR: b" releases
    // the place of "ERROR: a", while "     : more" delays it by a line.
    const Case cases[] = {
        {"an error", "ERROR: x\n", "ERROR: x\n  --> f:1:1\n"},
        {"a warning, then plain text", "WARNING: y\nplain\n", "WARNING: y\n  --> f:1:1\nplain\n"},
        {"plain text only", "Writing BMP a.bmp\nWarning:  lower case\n", "Writing BMP a.bmp\nWarning:  lower case\n"},
        {"two messages", "ERROR: a\nERROR: b\n", "ERROR: a\n  --> f:1:1\nERROR: b\n  --> f:2:1\n"},
        {"a continuation line comes first", "ERROR: a\n     : more\nnext\n", "ERROR: a\n     : more\n  --> f:1:1\nnext\n"},
        {"a message after other text on its line", "Open file (string) : ERROR: c\ndone!\n",
         "Open file (string) : ERROR: c\n  --> f:1:1\ndone!\n"},
        {"a message not ended yet", "ERROR: open", "ERROR: open"},
        {"a broken prefix", "ERRORS: x\nWARNING:x\n", "ERRORS: x\nWARNING:x\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(throughPlaceLines(c.written), c.expected) << c.label;
}

// Here finish() is left out: the flush passes the message on, but its place stays pending.
TEST(PlaceLines, ThePlaceWaitsForAPossibleContinuation) {
    EXPECT_EQ(throughPlaceLines("ERROR: a\n", false), "ERROR: a\n");
}

}  // namespace
