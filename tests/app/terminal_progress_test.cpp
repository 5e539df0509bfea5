// Batch progress on a terminal (standard error a real pseudo-terminal): one
// line of the share done and the times, redrawn in place, with the rows'
// messages on lines of their own above it; the picture is the one a run
// into a pipe saves, whose dots are tested where the dots are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

namespace {

const std::string kSource = QV_SOURCE_DIR;

// The screen's lines after the settings summary (and its empty line).
std::vector<std::string> afterSummary(const std::vector<std::string>& lines) {
    std::size_t first = 0;
    while (first < lines.size() && !lines[first].empty()) ++first;
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(first + 1, lines.size())), lines.end());
}

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// Every drawing of the progress line starts at the line's start, and the
// percentages drawn never go back.
void expectDrawnInPlace(const std::string& bytes) {
    int last = -1;
    int drawings = 0;
    for (std::size_t at = bytes.find("% done, "); at != std::string::npos; at = bytes.find("% done, ", at + 1)) {
        ASSERT_GE(at, 4u);
        EXPECT_EQ(bytes[at - 4], '\r') << bytes.substr(at - 4, 20);
        const int percent = std::stoi(bytes.substr(at - 3, 3));
        EXPECT_GE(percent, last);
        last = percent;
        ++drawings;
    }
    EXPECT_GE(drawings, 2);  // at the start and at the end
    EXPECT_EQ(last, 100);
}

TEST(TerminalProgress, TheLineIsRedrawnInPlaceAndRowMessagesKeepLinesOfTheirOwn) {
    TempDir dir;
    const std::string flat =
        dir.write("flat.ray", "#version QRBKX417FALL2002\n#background 0.5 0.5 0.5\n#rayfile_end\n");
    const struct Case {
        const char* label;
        std::string scene;
        std::vector<std::string> flags;
        std::vector<std::string> messages;  // screen lines before the finished progress line
    } cases[] = {
        // The centre row of 31 writes a vector message.
        {"a middle row's message", kSource + "/tests/render/fixtures/bump_pole.ray", {"-z", "31", "31", "-b"},
         {"Cannot normalize 0-length vector"}},
        {"many rows, no messages", flat, {"-z", "3", "300"}, {}},
        // Adaptive sampling: passes over blocks of rows.
        {"adaptive passes", kSource + "/scenes/soft.ray", {"-z", "40", "300", "-j", "4", "-a", "0.05", "-h", "4"}, {}},
    };
    for (const Case& c : cases) {
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(std::string(c.label) + ", -t " + threads);
            std::vector<std::string> args = {"-I", "-s", c.scene, "-d", "tty.bmp", "-t", threads};
            args.insert(args.end(), c.flags.begin(), c.flags.end());
            const RunResult run = runOnTerminal(QV_BINARY, args, dir.path());
            ASSERT_EQ(run.status, 0) << run.stderrText;
            EXPECT_EQ(run.stdoutText, "");

            const std::vector<std::string> screen = afterSummary(screenLines(run.stderrText));
            ASSERT_EQ(screen.size(), c.messages.size() + 3) << run.stderrText;
            for (std::size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(screen[i], c.messages[i]);
            const std::string& finished = screen[c.messages.size()];
            EXPECT_TRUE(startsWith(finished, "100% done, ")) << finished;
            EXPECT_EQ(finished.substr(finished.size() - 8), " elapsed") << finished;
            EXPECT_EQ(screen[c.messages.size() + 1], "Writing BMP tty.bmp");
            EXPECT_TRUE(startsWith(screen[c.messages.size() + 2], "elapsed time ")) << screen.back();

            // No dots: between the summary and the picture's line only the
            // progress line and the messages were written.
            const std::size_t begin = run.stderrText.find("\r\n\r\n");
            const std::size_t end = run.stderrText.find("Writing BMP");
            ASSERT_NE(begin, std::string::npos);
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(run.stderrText.substr(begin, end - begin).find('.'), std::string::npos) << run.stderrText;
            expectDrawnInPlace(run.stderrText);

            // Into a pipe: the dots, and the same picture.
            args[4] = "pipe.bmp";
            const RunResult piped = runQv(args, "", dir.path());
            ASSERT_EQ(piped.status, 0) << piped.stderrText;
            EXPECT_NE(piped.stderrText.find("..."), std::string::npos) << piped.stderrText;
            EXPECT_EQ(readFileBytes(dir.file("tty.bmp")), readFileBytes(dir.file("pipe.bmp")));
        }
    }
}

TEST(TerminalProgress, QuietOnATerminalShowsNoProgress) {
    TempDir dir;
    dir.write("scene.ray", "#version QRBKX417FALL2002\n#background 0 0 0\n#rayfile_end\n");
    const RunResult run = runOnTerminal(QV_BINARY, {"-I", "-Q", "-s", "scene.ray", "-d", "out.bmp", "-z", "2", "9"},
                                        dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.stderrText, "Writing BMP out.bmp\r\n");
}

}  // namespace
