#include "image/replace_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "image/descriptor_buffer.h"
#include "image/temporary_file.h"

namespace {

// Where the bytes for a destination really go.
struct Target {
    std::string path;       // the destination, or the file a link names
    std::string directory;  // where the temporary file is made
    bool exists = false;
    mode_t mode = 0;  // permission bits of the existing file
    uid_t owner = 0;  // and its owner and group
    gid_t group = 0;
    dev_t device = 0;  // and its identity
    ino_t inode = 0;
};

std::string errorText(int error) {
    return std::strerror(error);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The name of a file system of the kernel's own, which makes no files on
// request; empty for any other.
std::string kernelFileSystem(const std::string& directory) {
    struct statfs fs {};
    if (statfs(directory.c_str(), &fs) != 0) return std::string();
    switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC: return "proc";
        case SYSFS_MAGIC: return "sysfs";
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC: return "cgroup";
        case DEBUGFS_MAGIC: return "debugfs";
        case SECURITYFS_MAGIC: return "securityfs";
        default: return std::string();
    }
}

// Why an existing directory will not take a new file, naming it. A file
// system such as /proc answers a new file with "No such file or directory"
// (or, for root, "Permission denied"), which would blame the directory
// itself: the reason given then is the file system.
std::string directoryProblem(const std::string& directory, int error) {
    if (error == ENOENT || error == EACCES) {
        struct stat st {};
        const std::string kind = kernelFileSystem(directory);
        if (!kind.empty() && stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return "directory " + directory + ": a " + kind + " file system, which does not take new files";
    }
    return "directory " + directory + ": " + errorText(error);
}

// Fills target for path; on failure gives the reason.
bool resolve(const char* path, Target& target, std::string& reason) {
    if (path == nullptr || path[0] == '\0') {
        reason = errorText(ENOENT);
        return false;
    }
    target.path = path;
    struct stat st {};
    if (lstat(path, &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* real = realpath(path, nullptr);
            if (real == nullptr) {
                reason = errorText(errno);
                return false;
            }
            target.path = real;
            std::free(real);
            if (stat(target.path.c_str(), &st) != 0) {
                reason = errorText(errno);
                return false;
            }
        }
        if (S_ISDIR(st.st_mode)) {
            reason = errorText(EISDIR);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            reason = "not a regular file";
            return false;
        }
        // A file that could not be opened for writing is not replaced
        // either, so protecting a picture keeps working.
        if (access(target.path.c_str(), W_OK) != 0) {
            reason = errorText(errno);
            return false;
        }
        target.exists = true;
        target.mode = st.st_mode & 07777;
        target.owner = st.st_uid;
        target.group = st.st_gid;
        target.device = st.st_dev;
        target.inode = st.st_ino;
    } else if (errno != ENOENT) {
        reason = errorText(errno);
        return false;
    }
    target.directory = directoryOf(target.path);
    struct stat dir {};
    if (stat(target.directory.c_str(), &dir) != 0) {
        reason = errorText(errno);
        return false;
    }
    if (!S_ISDIR(dir.st_mode)) {
        reason = errorText(ENOTDIR);
        return false;
    }
    if (access(target.directory.c_str(), W_OK | X_OK) != 0) {
        reason = directoryProblem(target.directory, errno);
        return false;
    }
    // In a directory with the sticky bit (such as /tmp) a file may be
    // replaced only by its owner, the directory's owner or a privileged
    // process; rename would fail with EPERM.
    const uid_t user = geteuid();
    if (target.exists && (dir.st_mode & S_ISVTX) != 0 && user != 0 && user != target.owner && user != dir.st_uid) {
        reason = errorText(EPERM);
        return false;
    }
    return true;
}

mode_t modeForNewFiles() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// While it lives, a write past the file-size limit fails with EFBIG instead
// of ending the process by SIGXFSZ, so the temporary file is removed and the
// failure reported like any other.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved_ok_ = sigaction(SIGXFSZ, &ignore, &saved_) == 0;
    }
    ~FileSizeSignalIgnored() {
        if (saved_ok_) sigaction(SIGXFSZ, &saved_, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction saved_ {};
    bool saved_ok_ = false;
};

}  // namespace

std::string replaceProblem(const char* path) {
    Target target;
    std::string reason;
    if (!resolve(path, target, reason)) return reason;
    // The directory must really take the new file (a read-only file
    // system, a full one, quotas and rules that access() does not see).
    const TemporaryFile probe(target.directory);
    if (probe.fd() < 0) return directoryProblem(target.directory, probe.error());
    return std::string();
}

namespace {

// Why the file that path leads to now must not be replaced because the
// scene read it: "the same file as the <role> <path>"; empty when it is none
// of the inputs. A path that cannot be resolved any more is refused as resolve
// says.
std::string inputProblem(const char* path, const std::vector<InputFile>* inputs, Target& target) {
    std::string reason;
    target = Target();
    if (!resolve(path, target, reason)) return reason;
    if (inputs == nullptr || !target.exists) return std::string();
    for (const InputFile& input : *inputs) {
        if (!input.identified) continue;
        if (input.device == static_cast<std::uint64_t>(target.device) &&
            input.inode == static_cast<std::uint64_t>(target.inode))
            return std::string("the same file as the ") + input.role + " " + input.path;
    }
    return std::string();
}

// The replaced file's owner and group go to the new file where this process
// may give them (a process that is not privileged may give its own files
// only a group it belongs to). Done before the mode, which a change of owner
// may clear bits of.
void keepOwner(int fd, const Target& target) {
    if (!target.exists) return;
    if (fchown(fd, target.owner, target.group) == 0) return;
    const int ignored = fchown(fd, static_cast<uid_t>(-1), target.group);
    (void)ignored;
}

}  // namespace

int replaceFile(const char* path, const std::function<int(std::ostream&)>& write, std::string* reason,
                const std::vector<InputFile>* inputs) {
    Target target;
    std::string why = inputProblem(path, inputs, target);
    if (!why.empty()) {
        if (reason) *reason = why;
        return -1;
    }
    TemporaryFile temporary(target.directory);
    if (temporary.fd() < 0) {
        if (reason) *reason = directoryProblem(target.directory, temporary.error());
        return -1;
    }
    const int fd = temporary.fd();

    const FileSizeSignalIgnored noSignal;
    keepOwner(fd, target);
    int error = 0;
    if (fchmod(fd, target.exists ? target.mode : modeForNewFiles()) != 0) error = errno;
    int result = error == 0 ? 0 : -1;
    if (result == 0) {
        DescriptorBuffer buffer(fd);
        std::ostream out(&buffer);
        result = write(out);
        if (result == 0) out.flush();
        if (result == 0 && !out) result = -1;
        error = buffer.error();
    }
    if (result == 0 && fsync(fd) != 0) {
        result = -1;
        error = errno;
    }
    if (result == 0) {
        error = temporary.complete();
        if (error != 0) result = -1;
    }
    if (result == 0) {
        // The destination may have changed while the picture was made (a
        // long render): it is looked at again, and the picture goes where it
        // leads now, unless that is a file the scene read.
        Target now;
        why = inputProblem(path, inputs, now);
        if (!why.empty()) {
            if (reason) *reason = why;
            return -1;
        }
        error = temporary.renameTo(now.path);
        if (error != 0) result = -1;
    }
    if (result != 0) {
        // The temporary file goes with the object.
        if (reason) *reason = error != 0 ? errorText(error) : std::string();
        return -1;
    }
    return 0;
}
