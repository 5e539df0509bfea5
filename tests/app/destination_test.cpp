// Batch runs and their destination: a save that fails keeps the older
// picture, and the run says why it failed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const char* const kScene = "#version QRBKX417FALL2002\n#background 0.2 0.5 0.7\n#rayfile_end\n";

TEST(BatchDestination, TheFileSizeLimitKeepsTheOlderPicture) {
    // The shell's limit of 4 blocks (2 or 4 kB) is far below the size of a
    // plain 1000 x 1000 picture in either format (3 MB as BMP, about 12 kB as
    // PNG).
    TempDir dir;
    dir.write("scene.ray", kScene);
    for (const char* name : {"keep.bmp", "keep.png"}) {
        const std::string keep = dir.write(name, "the older picture");
        const std::string command = "cd '" + dir.path() + "' && ulimit -f 4 && exec '" + QV_BINARY +
                                    "' -I -Q -s scene.ray -d " + name + " -z 1000 1000 2>err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 255);
        EXPECT_EQ(readFileBytes(keep), "the older picture");
        const std::string format = std::string(name).substr(5) == "png" ? "PNG" : "BMP";
        const std::string expected = "Writing " + format + " " + name +
                                     "\nunknown stream error\nERROR: couldn't save image to " + name +
                                     "\n  File too large\n";
        EXPECT_EQ(readFileBytes(dir.file("err.txt")), expected);
        std::filesystem::remove(dir.file("err.txt"));
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 3u) << "scene.ray, keep.bmp and keep.png only";
}

TEST(BatchDestination, ADeviceOrALinkToOneIsNeitherWrittenNorRemoved) {
    TempDir dir;
    dir.write("scene.ray", kScene);
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(symlink("/dev/full", dir.file("full.bmp").c_str()), 0);
    const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "full.bmp", "-z", "2", "2"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.stderrText, "ERROR: couldn't save image to full.bmp\n  not a regular file\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("full.bmp")));
}

}  // namespace
