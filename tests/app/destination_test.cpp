// Batch runs and their destination: a save that fails or is cut short by a
// signal keeps the older picture and leaves nothing behind, a destination
// the save could not replace is refused before rendering, and the run says
// why it failed.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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

// Blocks until the file system reports a write to a file of the watched
// directory whose name begins with prefix (false when none comes, as a guard
// against a run that never saves).
bool awaitWriteTo(int watch, const std::string& prefix) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 120000) <= 0) return false;
        const ssize_t got = read(watch, buffer, sizeof buffer);
        if (got <= 0) return false;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

TEST(BatchDestination, AnEndingSignalDuringTheSaveRemovesTheTemporaryFile) {
    const struct {
        const char* label;
        int signal;
    } cases[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        dir.write("scene.ray", kScene);
        // The signal goes out at the first write into the temporary file; a
        // save that still finished first (on a busy machine) is tried again,
        // larger.
        RunResult r;
        for (const char* side : {"3000", "6000", "12000"}) {
            dir.write("keep.png", "the older picture");
            const int watch = inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MODIFY), 0);
            r = runQv({"-I", "-Q", "-s", "scene.ray", "-d", "keep.png", "-z", side, side}, "", dir.path(), 0, {},
                      [&](pid_t qv) {
                          if (awaitWriteTo(watch, ".qv-save-")) kill(qv, c.signal);
                      });
            close(watch);
            if (readFileBytes(dir.file("keep.png")) == "the older picture") break;
        }
        EXPECT_EQ(r.signal, c.signal) << r.stderrText;
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(readFileBytes(dir.file("keep.png")), "the older picture");
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"keep.png", "scene.ray"}));
    }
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

// Runs qv as the unprivileged user nobody, with the arguments given.
RunResult runQvAsNobody(const std::vector<std::string>& args, const std::string& workDir) {
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", QV_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    const RunEnvironment environment{{},
                                     {"ASAN_OPTIONS=" + withoutSuppressions(std::getenv("ASAN_OPTIONS")),
                                      "LSAN_OPTIONS=" + withoutSuppressions(std::getenv("LSAN_OPTIONS"))}};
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

}  // namespace
