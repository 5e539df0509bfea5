// The progress-dots line ends before an error or warning that follows it,
// and nothing else about the text changes.
#include "app/progress_line.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

// One sequence of writes and the complete text that must reach the stream beneath.
struct LineCase {
    const char* label;
    std::vector<std::string> writes;  // each one written and flushed on its own
    std::string expected;
};

// A line end is added only when the open line holds nothing but dots and a full ERROR: or WARNING:
// head follows. "note " or "...Cannot normalize" before the head therefore prevents it. Each line
// is judged anew: dots after a finished warning can be broken off again.
TEST(ProgressLineBreak, EndsTheDotsLineOnlyBeforeAnErrorOrWarning) {
    const std::vector<LineCase> cases = {
        {"error after dots", {".", ".", ".", "ERROR: couldn't save image to out.png\n"},
         "...\nERROR: couldn't save image to out.png\n"},
        {"warning after dots", {"..", "WARNING: texture too large\n"}, "..\nWARNING: texture too large\n"},
        {"writing line stays after the dots", {"...", "Writing BMP out.bmp\n"}, "...Writing BMP out.bmp\n"},
        {"dots and error in one write", {"..ERROR: x\n"}, "..\nERROR: x\n"},
        {"a word that only begins like a message", {"..", "ERRORS\n", "WARN\n"}, "..ERRORS\nWARN\n"},
        {"error at a line start", {"...\n", "ERROR: a\n"}, "...\nERROR: a\n"},
        {"error after other text", {"note ", "ERROR: a\n"}, "note ERROR: a\n"},
        {"error after text that follows dots", {"...Cannot normalize", "ERROR: b\n"}, "...Cannot normalize" "ERROR: b\n"},
        {"dots resume after a warning", {".", "WARNING: a\n", "..", "ERROR: b\n"}, ".\nWARNING: a\n..\nERROR: b\n"},
        {"a head split over two flushes is not held back", {"...", "ERR", "OR: c\n"}, "...ERROR: c\n"},
        {"an unfinished head at the end still comes out", {"..", "WARN"}, "..WARN"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const CaptureStderr capture;
        // Remembered before lineBreak takes over the stream, to check afterwards that the same
        // buffer is back.
        std::streambuf* const captured = std::cerr.rdbuf();
        {
            // The inner scope ends lineBreak before the checks, so its destructor has restored the
            // buffer by then.
            const ProgressLineBreak lineBreak;
            // The flush after every text sets the boundaries the cases rely on: "ERR" goes out at
            // once, so the "OR: c" after it is no longer recognized as a head.
            for (const std::string& text : c.writes) std::cerr << text << std::flush;
        }
        EXPECT_EQ(std::cerr.rdbuf(), captured);
        EXPECT_EQ(capture.text(), c.expected);
    }
}

}  // namespace
