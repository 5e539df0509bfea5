#include "image/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace {

// The signals that end a process on request; while a temporary file
// exists they remove it first.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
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
        // A signal the process ignores stays ignored.
        if (!(saved[i].sa_flags & SA_SIGINFO) && saved[i].sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = onEndingSignal;
        sigemptyset(&handler.sa_mask);
        for (int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
        handler.sa_flags = SA_RESTART;
        installed[i] = sigaction(kEndingSignals[i], &handler, nullptr) == 0;
    }
}

void restoreHandlers() {
    for (int i = 0; i < kSignalCount; ++i)
        if (installed[i]) sigaction(kEndingSignals[i], &saved[i], nullptr);
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& directory) {
    path_ = (directory == "/" ? std::string() : directory) + "/.qv-save-XXXXXX";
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
    close();
    if (held_) {
        state.store(kChanging);
        unlink(path_.c_str());
        heldPath.store(nullptr);
        held_ = false;
        finishChange(kNoFile);
    }
    restoreHandlers();
}

int TemporaryFile::close() {
    if (fd_ < 0) return 0;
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
