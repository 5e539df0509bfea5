// The message functions: the head, the text and its continuation lines, then
// the place lines while this thread reads a scene, and nothing of a place
// for a note, a message given no place, a message of another thread or one
// written outside a reading.
#include "lexer/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include "lexer/reading.h"
#include "lexer/tokens.h"
#include "support/capture.h"
#include "util/messages.h"

namespace {

// Reads the first token of "a\n  b c" (b, at 2:3) from a file named f.ray,
// then calls write while the reading lasts; what it wrote.
template <typename Write>
std::string whileReading(const Write& write) {
    CaptureStderr capture;
    std::istringstream in("a\n  b c");
    SourceFiles files;
    const SourceReading reading(in, "f.ray", files);
    char token[16];
    readToken(in, token, sizeof token);
    readToken(in, token, sizeof token);
    write();
    return capture.text();
}

TEST(Report, MessagesWhileAFileIsReadNameTheirPlace) {
    struct Case {
        const char* label;
        void (*write)();
        std::string expected;
    };
    const Case cases[] = {
        {"an error", [] { report::error(report::here(), "Sphere: ", 3, " parts"); },
         "ERROR: Sphere: 3 parts\n  --> f.ray:2:3\n"},
        {"a warning", [] { report::warning(report::here(), "w"); }, "WARNING: w\n  --> f.ray:2:3\n"},
        {"a continuation line comes first",
         [] {
             const std::string reason = "No such file or directory";
             report::error(report::here(), "couldn't open x", report::Reason{reason});
         },
         "ERROR: couldn't open x\n     : No such file or directory\n  --> f.ray:2:3\n"},
        {"an empty reason adds no line", [] { report::error(report::here(), "e", report::Reason{std::string()}); },
         "ERROR: e\n  --> f.ray:2:3\n"},
        {"a message after a note on its line",
         [] {
             report::note("Warning:  cannot normalize zero length vector.");
             report::error(report::here(), "c");
         },
         "Warning:  cannot normalize zero length vector.ERROR: c\n  --> f.ray:2:3\n"},
        {"a note has no place", [] { report::note("Couldn't open file t.png\n"); }, "Couldn't open file t.png\n"},
        {"a message given no place", [] { report::error(report::kNowhere, "no place"); }, "ERROR: no place\n"},
        {"an explicit place",
         [] {
             report::warning(SourcePlace{0, 1, 1}, "first");
         },
         "WARNING: first\n  --> f.ray:1:1\n"},
        {"another thread's message", [] { std::thread([] { report::error(report::here(), "elsewhere"); }).join(); },
         "ERROR: elsewhere\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(whileReading(c.write), c.expected) << c.label;
}

TEST(Report, AnIncludedFileNamesTheChain) {
    const std::string text = whileReading([] {
        std::istringstream inner("#sphere");
        const SourceReading included(inner, "inner.ray", currentPlace());
        char token[16];
        readToken(inner, token, sizeof token);
        report::error(report::here(), "RayFile: unrecognized directive: ", token);
    });
    EXPECT_EQ(text,
              "ERROR: RayFile: unrecognized directive: #sphere\n  --> inner.ray:1:1\n  included from f.ray:2:3\n");
}

TEST(Report, OutsideAReadingNothingNamesAPlace) {
    CaptureStderr capture;
    report::error(report::here(), "a");
    report::warning(SourcePlace{0, 1, 1}, "b");
    EXPECT_EQ(capture.text(), "ERROR: a\nWARNING: b\n");
}

// Errors are counted per thread, warnings and notes not at all, so a batch
// run tells from the count whether reading its scene reported an error.
TEST(Report, ErrorsAreCountedOnTheThreadThatReportsThem) {
    CaptureStderr capture;
    const std::uint64_t before = report::errorCount();
    report::warning(report::kNowhere, "w");
    report::note("ERROR: in a note\n");
    EXPECT_EQ(report::errorCount(), before);
    std::thread([] { report::error(report::kNowhere, "elsewhere"); }).join();
    EXPECT_EQ(report::errorCount(), before);
    report::error(report::kNowhere, "e");
    report::error(report::here(), "f");
    EXPECT_EQ(report::errorCount(), before + 2);
}

// A thread pointed at a row's text writes its messages there, not on
// standard error.
TEST(Report, MessagesGoToTheThreadsDiagnosticStream) {
    CaptureStderr capture;
    std::ostringstream row;
    {
        const messages::Redirect toRow(row);
        report::warning(report::kNowhere, "Lens: depth of field needs -j 2 or more");
        report::note("Cannot normalize 0-length vector \n");
    }
    EXPECT_EQ(row.str(), "WARNING: Lens: depth of field needs -j 2 or more\nCannot normalize 0-length vector \n");
    EXPECT_EQ(capture.text(), "");
}

}  // namespace
