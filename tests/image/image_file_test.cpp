// Image files as a whole: the format read is told by the content, the format
// written by the name, and a save that fails never costs the destination
// that was there.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "support/image_messages.h"

namespace {

namespace fs = std::filesystem;

// The exact text that both save's reason and saveProblem must give for a name with neither ending;
// the comparisons below are for equality, so a change of wording in the library has to be made
// here too.
const std::string kUnknownType = "unknown image file type: the name must end in .bmp or .png";

// An image of pseudo-random bytes, which no format compresses much.
struct Patterned : Image {
    // Fills the pixels that the base constructor has already made room for, using a xorshift
    // generator. The seed is fixed, so two images of one size hold the same bytes on every run. It
    // must not be zero, since shifts and exclusive-ors of zero give zero for ever.
    Patterned(int width, int height) : Image(width, height) {
        std::uint32_t state = 2463534242u;
        for (std::size_t i = 0; i < byteCount(); ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // Keeps the top eight of the 32 bits of state as the next byte.
            data()[i] = static_cast<unsigned char>(state >> 24);
        }
    }
};

// Encodes the image in memory to give the bytes a saved file must equal. The check inside is
// EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a function
// that returns a string.
std::string bmpBytes(const Image& image) {
    std::ostringstream out;
    EXPECT_EQ(image.writeBMP(out), 0);
    return out.str();
}

std::string pngBytes(const Image& image) {
    std::ostringstream out;
    EXPECT_EQ(image.writePNG(out), 0);
    return out.str();
}

// The names in a directory.
std::vector<std::string> entries(const std::string& dir) {
    // The order of a directory_iterator is unspecified, so the names are sorted before they are
    // compared; the lists callers expect must be in sorted order as well. Links are listed by
    // their own names, and a leftover temporary file would show up as an extra entry.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ImageSave, TheNameChoosesTheFormatInAnyLetterCase) {
    TempDir dir;
    const Patterned image(3, 2);
    for (const char* name : {"out.bmp", "out.BMP", "out.Bmp"}) {
        CaptureStderr err;
        // Starts with text in it, so that the check below proves a successful save empties the
        // reason instead of leaving it alone.
        std::string reason = "stale";
        EXPECT_EQ(image.save(dir.file(name).c_str(), &reason), 0) << name;
        EXPECT_EQ(reason, "");
        EXPECT_EQ(err.text(), "Writing BMP " + dir.file(name) + "\n");
        EXPECT_EQ(readFileBytes(dir.file(name)), bmpBytes(image)) << name;
    }
    for (const char* name : {"out.png", "out.PNG", "out.pNg"}) {
        CaptureStderr err;
        // Called without a reason here: the argument is optional.
        EXPECT_EQ(image.save(dir.file(name).c_str()), 0) << name;
        EXPECT_EQ(err.text(), "Writing PNG " + dir.file(name) + "\n");
        EXPECT_EQ(readFileBytes(dir.file(name)), pngBytes(image)) << name;
    }
    // Only the last ending counts, so out.bmp.gif is refused, and a bare bmp or png without a dot
    // is not an ending at all.
    for (const char* name : {"out.bmp.gif", "bmp", "out.bm", "out.jpeg", "png"}) {
        CaptureStderr err;
        std::string reason;
        EXPECT_EQ(image.save(dir.file(name).c_str(), &reason), -1) << name;
        // The name is refused before the "Writing" line is printed, so stderr stays empty.
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(reason, kUnknownType);
        EXPECT_EQ(Image::saveProblem(dir.file(name).c_str()), kUnknownType);
        EXPECT_FALSE(fs::exists(dir.file(name)));
    }
}

TEST(ImageSave, ReplacesAFileKeepingItsModeAndFollowsLinks) {
    TempDir dir;
    const Patterned image(2, 2);
    const CaptureStderr quiet;
    const std::string old = dir.write("old.bmp", "old contents");
    // 0640 differs from the 0644 a new file gets under the usual mask of 022, so a replacement
    // that took a fresh file's mode would be noticed.
    ASSERT_EQ(chmod(old.c_str(), 0640), 0);
    ASSERT_EQ(image.save(old.c_str()), 0);
    EXPECT_EQ(readFileBytes(old), bmpBytes(image));
    EXPECT_EQ(fs::status(old).permissions() & fs::perms::mask, fs::perms(0640));

    // A new file gets the mode new files get.
    const mode_t mask = umask(022);
    ASSERT_EQ(image.save(dir.file("new.bmp").c_str()), 0);
    // The mask belongs to the whole process, so it is put back at once. With 022 in force, the
    // 0666 a new file asks for becomes 0644.
    umask(mask);
    EXPECT_EQ(fs::status(dir.file("new.bmp")).permissions() & fs::perms::mask, fs::perms(0644));

    // A link stays a link; the file it names gets the picture.
    fs::create_directory(dir.file("real"));
    const std::string target = dir.write("real/target.png", "old");
    ASSERT_EQ(symlink(target.c_str(), dir.file("link.png").c_str()), 0);
    ASSERT_EQ(image.save(dir.file("link.png").c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.png")));
    EXPECT_EQ(readFileBytes(target), pngBytes(image));
    // Both directories are listed, the target's and the link's, as a temporary file could be left
    // beside either.
    EXPECT_EQ(entries(dir.file("real")), std::vector<std::string>{"target.png"});
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"link.png", "new.bmp", "old.bmp", "real"}));
}

TEST(ImageSave, FailuresLeaveTheDestinationAndNoTemporaryFile) {
    TempDir dir;
    {
        // An invalid image: nothing replaces the old file.
        const std::string path = dir.write("old.bmp", "old contents");
        // Capturing starts before the image is constructed, so the expected text holds the
        // messages of the failed load followed by those of the failed save.
        CaptureStderr err;
        const Image invalid("/nonexistent.bmp");
        std::string reason;
        EXPECT_EQ(invalid.save(path.c_str(), &reason), -1);
        EXPECT_EQ(err.text(), "Couldn't open file /nonexistent.bmp\n" + notReadLine("/nonexistent.bmp") + "Writing BMP " +
                                  path + "\nInvalid image\n");
        // An invalid image is reported on stderr alone; the reason is for trouble with the
        // destination.
        EXPECT_EQ(reason, "");
        EXPECT_EQ(readFileBytes(path), "old contents");
    }
    const Image image(4, 4);
    const std::string device = dir.file("device.bmp");
    // Making a device node normally needs root, so the result is remembered and the case is
    // skipped where it fails.
    const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;  // as /dev/full
    fs::create_directory(dir.file("folder.png"));
    const std::string full = dir.file("full.bmp");
    const bool haveFull = fs::exists("/dev/full") && symlink("/dev/full", full.c_str()) == 0;
    // The link exists but the file it names does not; the save must fail and must not create
    // nothing.bmp, which the listing at the end confirms.
    ASSERT_EQ(symlink(dir.file("nothing.bmp").c_str(), dir.file("dangling.bmp").c_str()), 0);
    const struct {
        std::string path;
        std::string reason;
        bool present;
    } cases[] = {
        {dir.file("no/such/dir/out.bmp"), "No such file or directory", true},
        {dir.file("old.bmp/out.bmp"), "Not a directory", true},
        {dir.file("folder.png"), "Is a directory", true},
        {dir.file("dangling.bmp"), "No such file or directory", true},
        {full, "not a regular file", haveFull},
        {device, "not a regular file", haveDevice},
    };
    for (const auto& c : cases) {
        if (!c.present) continue;
        SCOPED_TRACE(c.path);
        // Asked beforehand, saveProblem must name the same reason that the real save then gives.
        EXPECT_EQ(Image::saveProblem(c.path.c_str()), c.reason);
        CaptureStderr err;
        std::string reason;
        EXPECT_EQ(image.save(c.path.c_str(), &reason), -1);
        EXPECT_EQ(reason, c.reason);
        const bool png = c.path.substr(c.path.size() - 4) == ".png";
        // These names have a known ending, so the "Writing" line is already out when the
        // destination is refused.
        EXPECT_EQ(err.text(), (png ? "Writing PNG " : "Writing BMP ") + c.path + "\n");
    }
    if (haveFull) {
        EXPECT_TRUE(fs::is_symlink(full));
    }
    if (haveDevice) {
        EXPECT_TRUE(fs::is_character_file(device));
    }
    EXPECT_TRUE(fs::is_directory(dir.file("folder.png")));
    std::vector<std::string> expected{"dangling.bmp", "folder.png", "old.bmp"};
    if (haveDevice) expected.push_back("device.bmp");
    if (haveFull) expected.push_back("full.bmp");
    // The optional names were appended at the end, while entries returns sorted names: device.bmp
    // belongs before folder.png.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(dir.path()), expected);
    EXPECT_EQ(Image::saveProblem(dir.file("fine.bmp").c_str()), "");
}

TEST(ImageSave, UnwritableDirectoriesAndFilesAreProblems) {
    // Root may write anywhere, so as root the check runs in a child that
    // has become the unprivileged user.
    TempDir dir;
    // Lets the unprivileged user pass through the temporary directory to the two inside it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    fs::create_directory(dir.file("locked"));
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0555), 0);
    const std::string path = dir.file("locked/out.bmp");
    // A file the user may not write is not replaced, even in a directory
    // the user may write.
    fs::create_directory(dir.file("open"));
    ASSERT_EQ(chmod(dir.file("open").c_str(), 0777), 0);
    const std::string readOnly = dir.write("open/read_only.png", "protected");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed first, because a process that has given up root may no longer
        // change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        // A temporary directory under one the unprivileged user cannot enter
        // (a private TMPDIR) leaves nothing here to tell apart.
        if (access(dir.file("open").c_str(), X_OK) != 0) _exit(3);
        const Image image(2, 2);
        const CaptureStderr quiet;
        std::string reason;
        const bool refused = image.save(readOnly.c_str(), &reason) == -1 && reason == "Permission denied";
        // The child reports by exit status, since a failed gtest check in it would not reach the
        // parent: 0 for success, 1 for a wrong answer, 2 and 3 for a skip. It leaves with _exit so
        // that no destructor runs on the TempDir the parent still uses. A locked directory is
        // named in the problem, a locked file is not.
        _exit(Image::saveProblem(path.c_str()) == "directory " + dir.file("locked") + ": Permission denied" &&
                      Image::saveProblem(readOnly.c_str()) == "Permission denied" && refused
                  ? 0
                  : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only for a child that exited by itself, so this check comes
    // before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become an unprivileged user";
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "the temporary directory is closed to an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFileBytes(readOnly), "protected");
    EXPECT_EQ(entries(dir.file("open")), std::vector<std::string>{"read_only.png"});
    chmod(dir.file("locked").c_str(), 0755);
}

TEST(ImageSave, TheFileSizeLimitKeepsTheOlderPicture) {
    // In a child, whose limit ends with it. SIGXFSZ keeps its default
    // action, which would end the process: the save must hold it off and
    // see the write fail with EFBIG instead.
    TempDir dir;
    for (const char* name : {"keep.bmp", "keep.png"}) {
        const std::string path = dir.write(name, "the older picture");
        const pid_t child = fork();
        if (child == 0) {
            // An ignored signal is inherited through fork, so the default is set explicitly;
            // otherwise the test could pass without the save doing anything about the signal.
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            const Patterned image(200, 200);  // 120 kB raw, far over 4 kB in either format
            CaptureStderr err;
            std::string reason;
            const int result = image.save(path.c_str(), &reason);
            _exit(result == -1 && reason == "File too large" ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << name;
        EXPECT_EQ(readFileBytes(path), "the older picture");
        // The directory is shared by both rounds: the first leaves keep.bmp alone, the second adds
        // keep.png, so one and then two entries are expected.
        EXPECT_EQ(entries(dir.path()).size(), std::string(name) == "keep.bmp" ? 1u : 2u) << "a temporary file is left";
    }
}

TEST(ImageLoad, TheContentNotTheNameTellsTheFormat) {
    TempDir dir;
    const Patterned image(3, 2);
    // Each name disagrees with its content or says nothing about it, so a reader that went by the
    // ending would fail.
    for (const auto& [name, bytes] : {std::pair{"png_named.bmp", pngBytes(image)},
                                      std::pair{"bmp_named.png", bmpBytes(image)},
                                      std::pair{"no_extension", pngBytes(image)}}) {
        CaptureStderr err;
        const Image back(dir.write(name, bytes).c_str());
        EXPECT_EQ(err.text(), "") << name;
        ASSERT_TRUE(back.isValid()) << name;
        EXPECT_TRUE(std::equal(image.data(), image.data() + image.byteCount(), back.data())) << name;
    }
    // Seven bytes of the signature are not a PNG file.
    CaptureStderr err;
    // A PNG signature is eight bytes long; cutting it to seven leaves a correct beginning that
    // must still not be taken for a match.
    const Image cut(dir.write("cut.png", pngBytes(image).substr(0, 7)).c_str());
    EXPECT_FALSE(cut.isValid());
    EXPECT_EQ(err.text(), "Unknown filetype!\n" + notReadLine(dir.file("cut.png")));
}

}  // namespace
