// Runs a program as a traced child (ptrace) and counts the threads it starts
// over its whole life: each clone that adds a thread to its process is seen
// while the cloning thread is stopped, so the count does not depend on when
// anything is looked at, and threads that ended before the exit count too.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "support/run_qv.h"

struct TracedRun {
    int status = -1;  // exit status 0..255; -1 if it did not exit normally
    int signal = 0;   // the terminating signal, when killed by one
    // Threads started besides the first; -1 when the child could not be traced.
    int threadsStarted = -1;
    std::string output;  // standard output and standard error as written
};

// workDir becomes the child's working directory; its standard input is
// empty. Forks of the child are not followed (qv starts none).
inline TracedRun runCountingThreads(const std::string& program, const std::vector<std::string>& args,
                                    const std::string& workDir, const RunEnvironment& environment = {}) {
    TracedRun result;
    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    const std::vector<char*> argv = execArray(argvStore);
    std::vector<std::string> envStore = childEnvironment(environment);
    const std::vector<char*> envp = execArray(envStore);

    // Output goes to an anonymous file, read once the child is gone: a pipe
    // could fill while this thread waits on the tracee.
    const int outFd = memfd_create("traced-output", 0);
    if (outFd < 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int nullFd = open("/dev/null", O_RDONLY);
        if (nullFd < 0 || dup2(nullFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0) _exit(127);
        close(nullFd);
        close(outFd);
        for (int ending : {SIGINT, SIGTERM, SIGHUP}) std::signal(ending, SIG_DFL);
        if (chdir(workDir.c_str()) != 0) _exit(127);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);  // until the tracer has set its options
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) {
        close(outFd);
        return result;
    }

    auto waitFor = [](pid_t who, int& status) {
        pid_t got;
        while ((got = waitpid(who, &status, __WALL)) < 0 && errno == EINTR) {
        }
        return got;
    };
    int status = 0;
    bool traced = waitFor(pid, status) == pid && WIFSTOPPED(status) &&
                  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                         reinterpret_cast<void*>(PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL)) == 0;
    if (!traced) {
        kill(pid, SIGKILL);
        waitFor(pid, status);
        close(outFd);
        return result;
    }
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);

    // Every thread reports one stop of its own (SIGSTOP) when it starts,
    // before or after its creator's clone event; that stop is not passed on.
    std::set<pid_t> begun{pid};
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    int started = 0;
    for (;;) {
        const pid_t tid = waitFor(-1, status);
        if (tid < 0) break;  // nothing left to wait for
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid != pid) continue;
            if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
            break;  // the first thread is reported gone after all the others
        }
        if (!WIFSTOPPED(status)) continue;
        const int event = status >> 16;
        int deliver = 0;
        if (event == PTRACE_EVENT_CLONE) {
            unsigned long child = 0;
            ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &child);
            if (access((tasks + std::to_string(child)).c_str(), F_OK) == 0) ++started;
        } else if (event == 0) {
            const int sig = WSTOPSIG(status);
            if (sig != SIGSTOP || !begun.insert(tid).second) deliver = sig;
        }
        ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    result.threadsStarted = started;

    char buffer[4096];
    off_t at = 0;
    for (ssize_t r; (r = pread(outFd, buffer, sizeof buffer, at)) > 0; at += r)
        result.output.append(buffer, std::size_t(r));
    close(outFd);
    return result;
}
