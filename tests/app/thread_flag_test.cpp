// The -t flag of the real qv binary: a thread count of at least 1, anything
// else refused with one line and status -1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_qv.h"
#include "support/temp_dir.h"

// Each refused value is either a number outside the range or text that is not a whole number, and
// the two get different messages. The last value is 2^32 + 1, which would turn into an acceptable
// 1 if it were cut to 32 bits.
TEST(ThreadFlag, CountsBelowOneTextAndOverflowAreRefused) {
    struct Case {
        const char* value;
        std::string message;
    };
    const Case cases[] = {
        {"0", "ERROR: invalid value for -t (threads): \"0\" is out of range (1 to 2147483647)\n"},
        {"-3", "ERROR: invalid value for -t (threads): \"-3\" is out of range (1 to 2147483647)\n"},
        {"abc", "ERROR: invalid value for -t (threads): \"abc\" is not a whole number\n"},
        {"2.5", "ERROR: invalid value for -t (threads): \"2.5\" is not a whole number\n"},
        {"4294967297", "ERROR: invalid value for -t (threads): \"4294967297\" is out of range (1 to 2147483647)\n"},
    };
    TempDir dir;
    dir.write("scene.ray", "#version QRBKX417FALL2002\n#background 0 0 0\n#rayfile_end\n");
    for (const Case& c : cases) {
        const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "out.bmp", "-t", c.value}, "", dir.path());
        EXPECT_EQ(r.status, 255) << c.value;
        // The whole of standard error is compared, so a second line or a settings summary would
        // fail the test too.
        EXPECT_EQ(r.stderrText, c.message) << c.value;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp"))) << c.value;
    }
}

TEST(ThreadFlag, AcceptedCountsRenderAndShowTheirLineInTheSummary) {
    TempDir dir;
    dir.write("scene.ray", "#version QRBKX417FALL2002\n#background 0 0 0\n#rayfile_end\n");
    // 64 is far more than the two rows of the picture, so the accepted count does not depend on
    // the picture's size.
    for (const char* value : {"1", "3", "64"}) {
        const RunResult r = runQv({"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "2", "2", "-t", value}, "", dir.path());
        EXPECT_EQ(r.status, 0) << value << ": " << r.stderrText;
        EXPECT_EQ(r.stderrText.compare(0, 15, "              s"), 0);
        // The text around the count pins its place: right after the contribution limit and last
        // before the empty line. The two dots that follow are the same for every count.
        EXPECT_NE(r.stderrText.find("  contribution limit: 0\n             threads: " + std::string(value) +
                                    "\n\n..Writing BMP out.bmp\n"),
                  std::string::npos)
            << r.stderrText;
    }
}
