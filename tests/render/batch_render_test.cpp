// End to end: the example scene rendered in batch mode by the real qv binary
// matches the checked-in reference picture, channel by channel within 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "image/image.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"

TEST(BatchRender, ExampleSceneMatchesItsReferencePicture) {
    TempDir dir;
    const std::string out = dir.file("example.bmp");
    const RunResult run = runQv({"-I", "-Q", "-s", std::string(QV_SOURCE_DIR) + "/scenes/example.ray", "-d", out,
                                 "-z", "64", "64", "-r", "5"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText.find("ERROR"), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.stdoutText, "");

    CaptureStderr quiet;
    const Image rendered(out.c_str());
    const Image reference((std::string(QV_SOURCE_DIR) + "/tests/render/fixtures/example_64.bmp").c_str());
    ASSERT_TRUE(rendered.isValid());
    ASSERT_TRUE(reference.isValid());
    ASSERT_EQ(rendered.width(), 64);
    ASSERT_EQ(rendered.height(), 64);
    ASSERT_EQ(rendered.channels(), reference.channels());
    ASSERT_EQ(rendered.byteCount(), reference.byteCount());

    int worst = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rendered.byteCount(); ++i) {
        const int d = std::abs(int(rendered.data()[i]) - int(reference.data()[i]));
        if (d > worst) worst = d;
        if (d != 0) ++differing;
    }
    EXPECT_LE(worst, 1) << differing << " bytes differ";
}
