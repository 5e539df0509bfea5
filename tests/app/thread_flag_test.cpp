// The -t flag of the real qv binary: a thread count of at least 1, anything
// else refused with one line and status -1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_qv.h"
#include "support/temp_dir.h"

TEST(ThreadFlag, CountsBelowOneAndTextAreRefused) {
    struct Case {
        const char* value;
    };
    const Case cases[] = {{"0"}, {"-3"}, {"abc"}};
    TempDir dir;
    dir.write("scene.ray", "#version QRBKX417FALL2002\n#background 0 0 0\n#rayfile_end\n");
    for (const Case& c : cases) {
        const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "out.bmp", "-t", c.value}, "", dir.path());
        EXPECT_EQ(r.status, 255) << c.value;
        EXPECT_EQ(r.stderrText, "thread count must be greater than 0!\n") << c.value;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp"))) << c.value;
    }
}

TEST(ThreadFlag, AcceptedCountsRenderAndLeaveTheSummaryAsItIs) {
    TempDir dir;
    dir.write("scene.ray", "#version QRBKX417FALL2002\n#background 0 0 0\n#rayfile_end\n");
    for (const char* value : {"1", "3", "64"}) {
        const RunResult r = runQv({"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "2", "2", "-t", value}, "", dir.path());
        EXPECT_EQ(r.status, 0) << value << ": " << r.stderrText;
        EXPECT_EQ(r.stderrText.find("thread"), std::string::npos) << r.stderrText;
        EXPECT_EQ(r.stderrText.compare(0, 15, "              s"), 0);
        EXPECT_NE(r.stderrText.find("  contribution limit: 0\n\n..Writing BMP out.bmp\n"), std::string::npos)
            << r.stderrText;
    }
}
