// Files a scene names that cannot be read as files: a directory, a pipe, a
// device, a file that opens but fails every read. The run reports them with
// their reason and place and goes on as for any missing file; nothing waits
// forever, reads forever or ends the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lexer/tokens.h"
#include "support/capture.h"
#include "support/run_qv.h"
#include "support/temp_dir.h"
#include "support/image_messages.h"

namespace {

const std::string kHead = "#version QRBKX417FALL2002\n";
const std::string kColours = " -- 0.2 0.2 0.2  0.8 0.8 0.8  0 0 0  0 0 0  0.5 0 1\n";

// The run's standard error after the settings summary.
std::string afterSummary(const std::string& text) {
    const std::size_t end = text.find("\n\n");
    return end == std::string::npos ? text : text.substr(end + 2);
}

struct Target {
    const char* what;
    std::string name;  // in the scene directory, made by make
};

// The scene directory's odd files: a directory, a pipe, links to devices
// and to a file that opens but cannot be read.
void makeOddFiles(const TempDir& dir) {
    std::filesystem::create_directory(dir.file("dir.ray"));
    ASSERT_EQ(mkfifo(dir.file("pipe.ray").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/urandom", dir.file("random.ray"));
    std::filesystem::create_symlink("/proc/self/mem", dir.file("mem.ray"));
}

TEST(UnreadableFiles, AnIncludeThatIsNoReadableFileIsRefusedWithItsReason) {
    TempDir dir;
    makeOddFiles(dir);
    struct Case {
        const char* name;
        std::string lines;  // after "ERROR: RayFile: ", {p} the path tried
    };
    const std::vector<Case> cases = {
        {"dir.ray", "included rayfile a : ./dir.ray is not a regular file\n"},
        {"pipe.ray", "included rayfile a : ./pipe.ray is not a regular file\n"},
        {"random.ray", "included rayfile a : ./random.ray is not a regular file\n"},
        {"mem.ray", "couldn't open included rayfile a : ./mem.ray\n     : Input/output error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("scene.ray", kHead + "#rayfile_include -n a -f " + c.name + " --\n#rayfile_end\n");
        const RunResult run = runQv({"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "4", "4"}, "", dir.path());
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 255);
        const std::string place = "  --> scene.ray:2:" + std::to_string(27 + std::string(c.name).size()) + "\n";
        EXPECT_EQ(afterSummary(withoutSeconds(run.stderrText)), "ERROR: RayFile: " + c.lines + place +
                                                    "ERROR: RayFile: unknown stream error\n" + place +
                                                    "ERROR: the scene has errors; nothing was rendered and out.bmp "
                                                    "was not written\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    }
}

// qv run without the right to read other users' files: as root, with the
// two capabilities that override file permissions dropped from the bounding
// set (root's files of mode 000 are then closed to it); as any other user,
// directly. Empty when root cannot drop them here.
std::vector<std::string> withoutReadOverride(std::vector<std::string> args) {
    if (::geteuid() != 0) return args;
    const std::string setpriv = "/usr/bin/setpriv";
    if (::access(setpriv.c_str(), X_OK) != 0) return {};
    args.insert(args.begin(), {"--bounding-set=-dac_override,-dac_read_search", QV_BINARY});
    return args;
}

TEST(UnreadableFiles, AnIncludeWithoutReadPermissionGivesTheReasonAsTheSourceDoes) {
    TempDir dir;
    dir.write("locked.ray", kHead);
    ASSERT_EQ(::chmod(dir.file("locked.ray").c_str(), 0), 0);
    dir.write("scene.ray", kHead + "#rayfile_include -n a -f locked.ray --\n#rayfile_end\n");
    const std::vector<std::string> include =
        withoutReadOverride({"-I", "-Q", "-s", "scene.ray", "-d", "out.bmp", "-z", "4", "4"});
    const std::vector<std::string> source =
        withoutReadOverride({"-I", "-Q", "-s", "locked.ray", "-d", "out.bmp", "-z", "4", "4"});
    if (include.empty()) GTEST_SKIP() << "running as root without /usr/bin/setpriv to drop the read override";
    const std::string program = ::geteuid() == 0 ? "/usr/bin/setpriv" : QV_BINARY;

    const RunResult fromSource = runProgram(program, source, "", dir.path());
    EXPECT_EQ(fromSource.stderrText, "ERROR: couldn't open file locked.ray\n     : Permission denied\n");
    const RunResult fromInclude = runProgram(program, include, "", dir.path());
    EXPECT_EQ(fromInclude.status, 255);
    EXPECT_EQ(fromInclude.stderrText.rfind("ERROR: RayFile: couldn't open included rayfile a : ./locked.ray\n"
                                           "     : Permission denied\n  --> scene.ray:2:37\n",
                                           0),
              0u)
        << fromInclude.stderrText;
}

TEST(UnreadableFiles, ASourceThatOpensButCannotBeReadIsRefused) {
    TempDir dir;
    makeOddFiles(dir);
    for (const char* source : {"mem.ray", "/proc/self/mem"}) {
        SCOPED_TRACE(source);
        const RunResult run = runQv({"-I", "-s", source, "-d", "out.bmp", "-z", "4", "4"}, "", dir.path());
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(afterSummary(withoutSeconds(run.stderrText)),
                  std::string("ERROR: couldn't open file ") + source + "\n     : Input/output error\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    }
}

// A pipe or a device named by -s is refused at once, as an include is:
// nothing waits for a writer or reads without end.
TEST(UnreadableFiles, ASourceThatIsNoRegularFileIsRefusedAtOnce) {
    TempDir dir;
    makeOddFiles(dir);
    for (const char* source : {"pipe.ray", "random.ray"}) {
        SCOPED_TRACE(source);
        const RunResult run = runQv({"-I", "-s", source, "-d", "out.bmp", "-z", "4", "4"}, "", dir.path());
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(afterSummary(withoutSeconds(run.stderrText)), std::string("ERROR: couldn't open file ") + source +
                                                                    "\n     : " + source + " is not a regular file\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    }
}

TEST(UnreadableFiles, ATextureThatIsNoRegularFileIsNotLoaded) {
    TempDir dir;
    makeOddFiles(dir);
    for (const char* name : {"dir.ray", "pipe.ray", "random.ray"}) {
        SCOPED_TRACE(name);
        dir.write("scene.ray", kHead + "#material -n m -t " + name + kColours + "#sphere -m m -- 0 0 0 1\n");
        const RunResult run = runQv({"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "4", "4"}, "", dir.path());
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(afterSummary(withoutSeconds(run.stderrText)), "./" + std::string(name) +
                                                    " is not a regular file\n" + notReadLine("./" + std::string(name)) +
                                                    "WARNING: Unable to load texture for material: m\n"
                                                    "  --> scene.ray:2:" +
                                                    std::to_string(69 + std::string(name).size()) +
                                                    "\n....Writing BMP out.bmp\nelapsed time Ns\n");
    }
}

// Any stream the token readers are given: a standard file stream whose
// reads fail gives the reason and a bad stream, not an exception.
TEST(UnreadableFiles, TheTokenReadersTurnAFailedReadIntoAMessage) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("dir.ray"));
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {{"/proc/self/mem", "Input/output error"}, {dir.file("dir.ray"), "Is a directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::ifstream in(c.path);
        ASSERT_TRUE(in.is_open());
        CaptureStderr capture;
        char token[kTokenSize];
        EXPECT_EQ(readToken(in, token, kTokenSize), nullptr);
        EXPECT_TRUE(in.bad());
        EXPECT_EQ(capture.text(), std::string("ERROR: couldn't read the file: ") + c.reason + "\n");
    }
}

}  // namespace
