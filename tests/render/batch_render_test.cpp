// End to end: the example scene rendered in batch mode by the real qv binary
// matches the checked-in reference picture, channel by channel within 1; zero
// light and camera directions are reported once when read.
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

// A light or camera vector read as zero where a direction is needed, or a
// camera whose rays could have no direction, is said once, by a warning when
// the scene is read, instead of by every pixel; the light adds nothing and
// the camera sees only the background.
TEST(BatchRender, ZeroDirectionsWarnOnceWhenRead) {
    const std::string head = "#version QRBKX417FALL2002\n#background 0.2 0.4 0.6\n#ambient 1 1 1\n";
    const std::string rest = "#material -n m -- 0.1 0.1 0.1  0.8 0.8 0.8  0.5 0.5 0.5  0 0 0  0.5 0 1\n"
                             "#sphere -m m -- 0 0 0 1\n#rayfile_end\n";
    const std::string camera = "#camera 0 0 5  0 0 -1  0 1 0  30\n";
    struct Case {
        const char* what;
        std::string scene;
        std::string warning;
        std::string sameAs;  // a scene giving the same picture
    };
    const Case cases[] = {
        {"directional light", head + camera + "#light_dir -- 1 1 1  0 0 0\n" + rest,
         "WARNING: Directional Light: zero direction, the light adds no light\n", head + camera + rest},
        {"directional light beside a working one",
         head + camera + "#light_dir -- 1 1 1  0 0 0\n#light_dir -- 0.5 0.5 0.5  0 0 -1\n" + rest,
         "WARNING: Directional Light: zero direction, the light adds no light\n",
         head + camera + "#light_dir -- 0.5 0.5 0.5  0 0 -1\n" + rest},
        {"camera", head + "#camera 0 0 5  0 0 0  0 1 0  30\n#light_dir -- 1 1 1  0 0 -1\n" + rest,
         "WARNING: Camera: zero direction, the picture shows only the background\n",
         head + "#camera 0 0 5  0 0 -1  0 1 0  30\n#rayfile_end\n"},
        // The image plane lies beyond what a ray's direction can reach: every
        // ray would lose its direction.
        {"camera with a field of view too narrow to trace",
         head + "#camera 0 0 5  0 0 -1  0 1 0  1e-200\n#light_dir -- 1 1 1  0 0 -1\n" + rest,
         "WARNING: Camera: half-height angle 1e-200 is too narrow to trace, the picture shows only the background\n",
         head + "#camera 0 0 5  0 0 -1  0 1 0  30\n#rayfile_end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const RunResult run = runQv({"-I", "-Q", "-s", dir.write("a.ray", c.scene), "-d", dir.file("a.bmp"), "-z",
                                     "24", "24", "-r", "2"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(withoutPlaces(run.stderrText), c.warning + "Writing BMP " + dir.file("a.bmp") + "\n");
        const RunResult same = runQv({"-I", "-Q", "-s", dir.write("b.ray", c.sameAs), "-d", dir.file("b.bmp"),
                                      "-z", "24", "24", "-r", "2"});
        ASSERT_EQ(same.status, 0) << same.stderrText;
        CaptureStderr quiet;
        const Image seen(dir.file("a.bmp").c_str());
        const Image expected(dir.file("b.bmp").c_str());
        ASSERT_TRUE(seen.isValid());
        ASSERT_TRUE(expected.isValid());
        ASSERT_EQ(seen.byteCount(), expected.byteCount());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(seen.data()), seen.byteCount()),
                  std::string(reinterpret_cast<const char*>(expected.data()), expected.byteCount()));
    }
}
