// Batch runs and their destination: a save that fails or is cut short by a
// signal keeps the older picture and leaves nothing behind, a destination
// the save could not replace is refused before rendering, and the run says
// why it failed.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_qv.h"
#include "support/temp_dir.h"

namespace {

const char* const kScene = "#version QRBKX417FALL2002\n#background 0.2 0.5 0.7\n#rayfile_end\n";

TEST(BatchDestination, TheFileSizeLimitKeepsTheOlderPictureAndGivesOneReason) {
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
                                     "\nERROR: couldn't save image to " + name +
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

// The entries of a directory, by name.
std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether process pid holds open a file of directory that a save writes
// (an unnamed one, or one named ".qv-save-..."), with bytes in it.
bool savingInto(pid_t pid, const std::string& directory) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        const std::string target = fs::read_symlink(entry.path(), unreadable).string();
        if (unreadable || target.rfind(directory + "/", 0) != 0) continue;
        const std::string name = target.substr(directory.size() + 1);
        if (name.rfind("#", 0) != 0 && name.rfind(".qv-save-", 0) != 0) continue;
        struct stat info {};
        if (stat(entry.path().c_str(), &info) == 0 && info.st_size > 0) return true;
    }
    return false;
}

// Whether process pid still runs (it is neither gone nor a zombie).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t end = line.rfind(") ");
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// Waits until pid writes its picture into the directory; false when it
// ended first.
bool awaitSave(pid_t pid, const std::string& directory) {
    while (running(pid)) {
        if (savingInto(pid, directory)) return true;
        usleep(200);
    }
    return false;
}

struct SignalCase {
    const char* label;
    int signal;
};

// Runs qv on scene.ray into keep.png of dir with the extra arguments,
// through launcher (the program run and the arguments before qv's own; empty:
// qv itself, which must then be the process the launcher ends up as), and
// sends the signal once the picture's first bytes are written. The older
// picture and nothing else must be left.
void expectNothingLeftBySignals(const std::vector<SignalCase>& cases, const std::vector<std::string>& launcher) {
    // SIGQUIT would leave a core file.
    rlimit core {};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    const rlimit noCore{0, core.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("scene.ray", kScene);
        const std::string directory = std::filesystem::canonical(dir.path()).string();
        // A save that still finished first (on a busy machine) is tried
        // again, larger.
        RunResult r;
        for (const char* side : {"3000", "6000", "12000"}) {
            dir.write("keep.png", "the older picture");
            std::vector<std::string> args(launcher.empty() ? launcher.begin() : launcher.begin() + 1, launcher.end());
            if (!launcher.empty()) args.push_back(QV_BINARY);
            for (const char* arg : {"-I", "-Q", "-s", "scene.ray", "-d", "keep.png", "-z", side, side}) args.push_back(arg);
            r = runProgram(launcher.empty() ? QV_BINARY : launcher.front(), args, "", dir.path(), 0, {},
                           [&](pid_t qv) {
                               if (awaitSave(qv, directory)) kill(qv, c.signal);
                           });
            if (readFileBytes(dir.file("keep.png")) == "the older picture") break;
        }
        EXPECT_EQ(r.signal, c.signal) << r.stderrText;
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(readFileBytes(dir.file("keep.png")), "the older picture");
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"keep.png", "scene.ray"}));
    }
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &core), 0);
}

// The picture is written to a file without a name until it is complete.
TEST(BatchDestination, NoSignalDuringTheSaveLeavesAFileBehind) {
    expectNothingLeftBySignals({{"SIGINT", SIGINT},
                                {"SIGTERM", SIGTERM},
                                {"SIGHUP", SIGHUP},
                                {"SIGQUIT", SIGQUIT},
                                {"SIGUSR1", SIGUSR1},
                                {"SIGALRM", SIGALRM},
                                {"SIGPIPE", SIGPIPE},
                                {"SIGKILL", SIGKILL}},
                               {});
}

// Without /proc an unnamed file could not be linked into place: qv writes a
// named temporary file from the start, which the signals that end the
// process remove first (SIGKILL cannot be caught).
TEST(BatchDestination, WithoutUnnamedFilesTheEndingSignalsRemoveTheTemporaryFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, for a mount namespace of its own";
    if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare";
    // An empty /proc in a mount namespace of qv's own; the shell becomes qv.
    const std::vector<std::string> launcher = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh",
                                               "-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
    std::vector<std::string> probe(launcher.begin() + 1, launcher.end());
    probe.push_back("/bin/true");
    const RunResult works = runProgram(launcher.front(), probe);
    if (works.status != 0) GTEST_SKIP() << "no mount namespace here: " << works.stderrText;
    expectNothingLeftBySignals({{"SIGINT", SIGINT},
                                {"SIGTERM", SIGTERM},
                                {"SIGHUP", SIGHUP},
                                {"SIGQUIT", SIGQUIT},
                                {"SIGUSR1", SIGUSR1},
                                {"SIGALRM", SIGALRM},
                                {"SIGPIPE", SIGPIPE}},
                               launcher);
}

const std::string kTexturedScene =
    "#version QRBKX417FALL2002\n"
    "#camera 0 0 5  0 0 -1  0 1 0  30\n"
    "#light_point -- 1 1 1  0 5 5  1 0 0\n"
    "#material -n t -t tex.bmp -- 0.2 0.2 0.2  0.8 0.8 0.8  0 0 0  0 0 0  0.5 0 1\n"
    "#sphere -m t -t -- 0 0 0 1\n"
    "#rayfile_end\n";

// The destination is looked at again when the picture replaces it: put in
// place of a link to the scene's texture during the render, it is refused,
// and the texture keeps its bytes.
TEST(BatchDestination, ADestinationThatBecomesAnInputDuringTheRenderIsNotWritten) {
    const std::string texture =
        readFileBytes(std::string(QV_SOURCE_DIR) + "/tests/model/fixtures/grey200_2x2.bmp");
    ASSERT_FALSE(texture.empty());
    const struct {
        const char* label;
        bool symbolic;
    } cases[] = {{"symbolic link", true}, {"hard link", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("scene.ray", kTexturedScene);
        dir.write("tex.bmp", texture);
        bool replaced = false;
        // Once the render has begun (its first progress dot, after the
        // summary's empty line), qv is held while out.bmp becomes the link.
        const auto replaceDestination = [&](pid_t qv, const std::string& text) {
            const std::size_t summaryEnd = text.find("\n\n");
            if (replaced || summaryEnd == std::string::npos || text.find('.', summaryEnd) == std::string::npos) return;
            replaced = true;
            kill(qv, SIGSTOP);
            std::filesystem::remove(dir.file("out.bmp"));
            if (c.symbolic)
                std::filesystem::create_symlink("tex.bmp", dir.file("out.bmp"));
            else
                std::filesystem::create_hard_link(dir.file("tex.bmp"), dir.file("out.bmp"));
            kill(qv, SIGCONT);
        };
        const RunResult r = runQv({"-I", "-s", "scene.ray", "-d", "out.bmp", "-z", "400", "400", "-j", "3"}, "",
                                  dir.path(), 0, {}, {}, replaceDestination);
        EXPECT_TRUE(replaced);
        EXPECT_EQ(r.status, 255);
        const std::string ending = "Writing BMP out.bmp\nERROR: couldn't save image to out.bmp\n"
                                   "  the same file as the texture ./tex.bmp\n";
        ASSERT_GE(r.stderrText.size(), ending.size()) << r.stderrText;
        EXPECT_EQ(r.stderrText.substr(r.stderrText.size() - ending.size()), ending) << r.stderrText;
        EXPECT_EQ(readFileBytes(dir.file("tex.bmp")), texture);
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"out.bmp", "scene.ray", "tex.bmp"}));
    }
}

// A scene whose reading stops early never opens the files named after the
// stop, so the check before rendering cannot know them: nothing is written
// either way.
TEST(BatchDestination, AnInputNamedAfterAReadErrorIsNotWritten) {
    TempDir dir;
    const std::string texture =
        readFileBytes(std::string(QV_SOURCE_DIR) + "/tests/model/fixtures/grey200_2x2.bmp");
    std::string scene = kTexturedScene;
    scene.insert(scene.find("#material"), "#lens 0.1 7\n");  // no "--": the read stops here
    dir.write("scene.ray", scene);
    dir.write("tex.bmp", texture);
    const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "tex.bmp", "-z", "8", "8"}, "", dir.path());
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.stderrText.find("ERROR: the scene has errors; nothing was rendered and tex.bmp was not written\n"),
              std::string::npos)
        << r.stderrText;
    EXPECT_EQ(readFileBytes(dir.file("tex.bmp")), texture);
}

// The sanitizer options of this run without their suppression files, which
// the user nobody may not be able to read where the tree was checked out.
std::string withoutSuppressions(const char* options) {
    std::string kept;
    std::string item;
    std::istringstream items(options == nullptr ? "" : options);
    while (std::getline(items, item, ':'))
        if (!item.empty() && item.rfind("suppressions=", 0) != 0) kept += (kept.empty() ? "" : ":") + item;
    return kept;
}

// ThreadSanitizer's options of this run with its suppression file copied
// into workDir, which nobody may read: those suppressions name oneTBB's own
// races, which the child has as much as this run.
std::string withReadableSuppressions(const char* options, const std::string& workDir) {
    std::string kept;
    std::string item;
    std::istringstream items(options == nullptr ? "" : options);
    while (std::getline(items, item, ':')) {
        if (item.empty()) continue;
        if (item.rfind("suppressions=", 0) == 0) {
            const std::string copy = workDir + "/.tsan.supp";
            std::filesystem::copy_file(item.substr(std::string("suppressions=").size()), copy,
                          std::filesystem::copy_options::overwrite_existing);
            std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
            item = "suppressions=" + copy;
        }
        kept += (kept.empty() ? "" : ":") + item;
    }
    return kept;
}

// Runs qv as the unprivileged user nobody, with the arguments given.
RunResult runQvAsNobody(const std::vector<std::string>& args, const std::string& workDir) {
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", QV_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> options = {"ASAN_OPTIONS=" + withoutSuppressions(std::getenv("ASAN_OPTIONS")),
                                        "LSAN_OPTIONS=" + withoutSuppressions(std::getenv("LSAN_OPTIONS"))};
    if (const char* tsan = std::getenv("TSAN_OPTIONS"))
        options.push_back("TSAN_OPTIONS=" + withReadableSuppressions(tsan, workDir));
    const RunEnvironment environment{{}, options};
    return runProgram("/usr/bin/setpriv", all, "", workDir, 0, environment);
}

bool isFileSystem(const char* directory, unsigned long type) {
    struct statfs fs {};
    return statfs(directory, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == type;
}

// The kernel's own file systems answer a new file with "No such file or
// directory" (/proc) or "Permission denied" (/sys, even for root): the
// reason names the file system, not a directory that plainly exists.
TEST(BatchDestination, ADirectoryOfTheKernelsOwnFileSystemsIsNamedForWhatItIs) {
    const struct {
        const char* directory;
        unsigned long type;
        const char* reason;
    } cases[] = {
        {"/proc", PROC_SUPER_MAGIC, "directory /proc: a proc file system, which does not take new files"},
        {"/sys", SYSFS_MAGIC, "directory /sys: a sysfs file system, which does not take new files"},
    };
    TempDir dir;
    dir.write("scene.ray", kScene);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        if (!isFileSystem(c.directory, c.type)) {
            std::cerr << c.directory << " is not mounted as its usual file system here; not tried\n";
            continue;
        }
        const std::string destination = std::string(c.directory) + "/o.png";
        const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", destination, "-z", "2", "2"}, "", dir.path());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.stderrText, "ERROR: couldn't save image to " + destination + "\n  " + c.reason + "\n");
    }
}

TEST(BatchDestination, WhatTheSaveCannotReplaceIsRefusedBeforeRendering) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files of another user and to become nobody";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    dir.write("scene.ray", kScene);
    namespace fs = std::filesystem;
    // A shared directory like /tmp: everyone may write, the sticky bit keeps
    // others' files from being replaced, even files everyone may write.
    fs::create_directory(dir.file("shared"));
    ASSERT_EQ(chmod(dir.file("shared").c_str(), 01777), 0);
    const std::string others = dir.write("shared/others.png", "another user's picture");
    ASSERT_EQ(chmod(others.c_str(), 0666), 0);
    const std::string own = dir.write("shared/own.png", "nobody's picture");
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    fs::create_directory(dir.file("locked"));
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
    const struct {
        const char* destination;
        const char* reason;  // empty: saved
    } cases[] = {
        {"shared/others.png", "Operation not permitted"},
        {"locked/out.png", "directory locked: Permission denied"},
        {"shared/own.png", ""},
        {"shared/new.png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        const std::string before = readFileBytes(dir.file(c.destination));
        const RunResult r = runQvAsNobody({"-I", "-Q", "-s", "scene.ray", "-d", c.destination, "-z", "2", "2"}, dir.path());
        if (c.reason[0] == '\0') {
            EXPECT_EQ(r.status, 0) << r.stderrText;
            EXPECT_EQ(r.stderrText, std::string("Writing PNG ") + c.destination + "\n");
            EXPECT_NE(readFileBytes(dir.file(c.destination)), before);
            continue;
        }
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.stderrText,
                  std::string("ERROR: couldn't save image to ") + c.destination + "\n  " + c.reason + "\n");
        EXPECT_EQ(readFileBytes(dir.file(c.destination)), before);
    }
    EXPECT_EQ(entries(dir.file("shared")), (std::vector<std::string>{"new.png", "others.png", "own.png"}));
    EXPECT_EQ(entries(dir.file("locked")), std::vector<std::string>{});
}

// A replaced picture keeps its owner, group and mode, so whoever could read
// it before still can.
TEST(BatchDestination, AReplacedPictureKeepsItsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user";
    TempDir dir;
    dir.write("scene.ray", kScene);
    const std::string picture = dir.write("out.png", "nobody's older picture");
    ASSERT_EQ(chown(picture.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(picture.c_str(), 0640), 0);
    const RunResult r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "out.png", "-z", "2", "2"}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.stderrText;
    EXPECT_NE(readFileBytes(picture), "nobody's older picture");
    struct stat info {};
    ASSERT_EQ(stat(picture.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
