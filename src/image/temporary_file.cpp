#include "image/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The signals whose default action ends the process and that another
// process (or the terminal, a timer, a closed pipe) may send; while a named
// temporary file exists they remove it first. SIGKILL and SIGSTOP cannot be
// caught: only an unnamed file is safe from them.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT,  SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// What the handler may find. While the file is being made or renamed the
// handler only notes the signal (as a positive state) and the thread that
// does it handles the signal once the file's state is known again.
constexpr int kNoFile = 0;
constexpr int kChanging = -1;
constexpr int kFileHeld = -2;

// Only lock-free atomics and plain data set before the handlers are
// installed are touched from a handler.
std::atomic<int> state{kNoFile};
std::atomic<const char*> heldPath{nullptr};
struct sigaction saved[kSignalCount];
bool installed[kSignalCount] = {};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

int indexOf(int signal) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kEndingSignals[i] == signal) return i;
    return -1;
}

// Removes the file when one is held, then ends the process by the signal
// as it would have ended without the handler: the disposition from before
// comes back and the signal is raised again (it is delivered once the
// handler returns, or at once outside a handler).
void endBySignal(int signal, bool removeFile) {
    if (removeFile) {
        const char* path = heldPath.load();
        if (path != nullptr) unlink(path);
    }
    const int i = indexOf(signal);
    if (i >= 0) sigaction(signal, &saved[i], nullptr);
    raise(signal);
}

extern "C" void onEndingSignal(int signal) {
    int expected = kChanging;
    if (state.compare_exchange_strong(expected, signal)) return;  // handled once the change is done
    const int saveErrno = errno;
    endBySignal(signal, expected == kFileHeld);
    errno = saveErrno;
}

// Ends a change of the file's state: the state becomes next, and a signal
// noted meanwhile is handled now, as if it had come after the change.
void finishChange(int next) {
    const int noted = state.exchange(next);
    if (noted > 0) endBySignal(noted, next == kFileHeld);
}

void installHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        installed[i] = false;
        if (sigaction(kEndingSignals[i], nullptr, &saved[i]) != 0) continue;
        // A signal the process ignores or handles itself stays so.
        if ((saved[i].sa_flags & SA_SIGINFO) || saved[i].sa_handler != SIG_DFL) continue;
        struct sigaction handler {};
        handler.sa_handler = onEndingSignal;
        sigemptyset(&handler.sa_mask);
        for (int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
        handler.sa_flags = SA_RESTART;
        installed[i] = sigaction(kEndingSignals[i], &handler, nullptr) == 0;
    }
}

void restoreHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (installed[i]) sigaction(kEndingSignals[i], &saved[i], nullptr);
        installed[i] = false;
    }
}

constexpr const char kNamePrefix[] = "/.qv-save-";

// The temporary name in directory: ".qv-save-" and six characters (the
// Xs, which mkstemp or randomSuffix replaces).
std::string namePattern(const std::string& directory) {
    return (directory == "/" ? std::string() : directory) + kNamePrefix + "XXXXXX";
}

// Replaces the six Xs at the end of pattern by random letters and digits.
void randomSuffix(std::string& pattern) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No random bytes: the time and the process id still make clashes rare,
        // and a clash only costs another try.
        const unsigned long mix = static_cast<unsigned long>(std::time(nullptr)) * 2654435761u ^
                                  static_cast<unsigned long>(getpid()) ^ reinterpret_cast<std::uintptr_t>(&pattern);
        for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (5 * i));
    }
    const std::size_t start = pattern.size() - sizeof random;
    for (std::size_t i = 0; i < sizeof random; ++i) pattern[start + i] = kLetters[random[i] % (sizeof kLetters - 1)];
}

// Links the unnamed file fd under path: without privileges through its
// /proc entry, else by the descriptor itself. 0, or errno.
int linkUnnamed(int fd, const std::string& path) {
    const std::string entry = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int viaProc = errno;
    if (viaProc == EEXIST) return viaProc;
    if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno == EEXIST ? EEXIST : viaProc;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& directory) : directory_(directory) {
    // An unnamed file needs a way to be linked later: the /proc entry of its
    // descriptor (or privileges for AT_EMPTY_PATH, which /proc's absence
    // leaves to chance, so the named file is used then).
    if (access("/proc/self/fd", X_OK) == 0) {
        do {
            // A new file to write, never an input of a scene.
            fd_ = openat(AT_FDCWD, directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ >= 0) {
            unnamed_ = true;
            return;
        }
    }
    // O_TMPFILE refused (an older system, a file system without it): the
    // named file, removed on the ending signals.
    path_ = namePattern(directory);
    installHandlers();
    state.store(kChanging);
    // mkstemp writes the name into the buffer in place.
    heldPath.store(path_.c_str());
    fd_ = mkstemp(path_.data());
    error_ = fd_ < 0 ? errno : 0;
    held_ = fd_ >= 0;
    if (!held_) heldPath.store(nullptr);
    finishChange(held_ ? kFileHeld : kNoFile);
}

TemporaryFile::~TemporaryFile() {
    // An unnamed file goes with its descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (held_) {
        state.store(kChanging);
        unlink(path_.c_str());
        heldPath.store(nullptr);
        held_ = false;
        finishChange(kNoFile);
    }
    restoreHandlers();
}

int TemporaryFile::complete() {
    if (fd_ < 0) return held_ ? 0 : EBADF;
    if (unnamed_) {
        installHandlers();
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            path_ = namePattern(directory_);
            randomSuffix(path_);
            state.store(kChanging);
            heldPath.store(path_.c_str());
            error = linkUnnamed(fd_, path_);
            held_ = error == 0;
            if (!held_) heldPath.store(nullptr);
            finishChange(held_ ? kFileHeld : kNoFile);
        }
        if (error != 0) return error;
        unnamed_ = false;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

int TemporaryFile::renameTo(const std::string& destination) {
    if (!held_) return ENOENT;
    state.store(kChanging);
    const bool renamed = rename(path_.c_str(), destination.c_str()) == 0;
    const int error = renamed ? 0 : errno;
    if (renamed) {
        heldPath.store(nullptr);
        held_ = false;
    }
    finishChange(held_ ? kFileHeld : kNoFile);
    return error;
}
