// Runs the built qv binary (runQv), or any program (runProgram), as a child
// process (fork/exec, no shell) with the given arguments, feeds it stdinText
// and collects its exit status, its standard error and its standard output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

struct RunResult {
    int status = -1;  // exit status 0..255 (-1 from main is 255); -1 if it did not exit normally
    int signal = 0;   // the terminating signal, when killed by one
    std::string stderrText;
    std::string stdoutText;
};

// Changes to the environment the child inherits.
struct RunEnvironment {
    std::vector<std::string> unset;   // names removed
    std::vector<std::string> assign;  // "NAME=value" entries added or replacing
};

// The null-terminated array of pointers into strings that execve takes;
// strings must outlive it and stay unchanged.
inline std::vector<char*> execArray(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the changes applied, as "NAME=value" entries.
inline std::vector<std::string> childEnvironment(const RunEnvironment& environment) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& gone : environment.unset) replaced = replaced || gone == name;
        for (const std::string& next : environment.assign)
            replaced = replaced || next.substr(0, next.find('=')) == name;
        if (!replaced) entries.push_back(text);
    }
    entries.insert(entries.end(), environment.assign.begin(), environment.assign.end());
    return entries;
}

// workDir, when given, becomes the child's working directory; a non-zero
// addressSpace limits the child's address space to that many bytes.
// whileRunning, when given, is called on a thread of its own with the
// child's process id while the child runs (for a test that acts on it, such
// as sending it a signal); the run ends once both have finished. onStderr,
// when given, is called with the child's process id and all of its standard
// error so far each time more of it arrives (for a test that acts at a
// point the child reports).
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& stdinText = "", const std::string& workDir = "",
                            rlim_t addressSpace = 0, const RunEnvironment& environment = {},
                            const std::function<void(pid_t)>& whileRunning = {},
                            const std::function<void(pid_t, const std::string&)>& onStderr = {}) {
    RunResult result;
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;

    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    const std::vector<char*> argv = execArray(argvStore);

    // The child's environment is built here, before the fork.
    std::vector<std::string> envStore = childEnvironment(environment);
    const std::vector<char*> envp = execArray(envStore);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        // The ending signals act as usual in the child, even when the tests
        // were started with them ignored (in the background of a shell, or
        // SIGPIPE by this very function).
        for (int ending : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE}) std::signal(ending, SIG_DFL);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
        if (addressSpace != 0) {
            const rlimit limit{addressSpace, addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }

    std::thread actor;
    if (whileRunning) actor = std::thread(whileRunning, pid);

    // Feed stdin and drain both outputs together so no pipe fills up.
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    int inFd = inPipe[1];
    if (stdinText.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    int outFd = outPipe[0], errFd = errPipe[0];
    char buffer[4096];
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                const ssize_t w = write(inFd, stdinText.data() + written, stdinText.size() - written);
                if (w > 0) written += std::size_t(w);
                if (w < 0 || written == stdinText.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = (fds[i].fd == outFd) ? result.stdoutText : result.stderrText;
            if (r > 0) {
                sink.append(buffer, std::size_t(r));
                if (onStderr && fds[i].fd == errFd) onStderr(pid, result.stderrText);
            } else {
                close(fds[i].fd);
                (fds[i].fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);

    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (actor.joinable()) actor.join();
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}

inline RunResult runQv(const std::vector<std::string>& args, const std::string& stdinText = "",
                       const std::string& workDir = "", rlim_t addressSpace = 0,
                       const RunEnvironment& environment = {}, const std::function<void(pid_t)>& whileRunning = {},
                       const std::function<void(pid_t, const std::string&)>& onStderr = {}) {
    return runProgram(QV_BINARY, args, stdinText, workDir, addressSpace, environment, whileRunning, onStderr);
}

// A run's standard error with the number of its elapsed-time line replaced by
// "N": the wall-clock seconds are the one part that may differ between two
// runs that must otherwise match to the byte.
inline std::string withoutSeconds(std::string text) {
    const std::string head = "elapsed time ";
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const std::size_t digits = at + head.size();
        const std::size_t end = text.find_first_not_of("0123456789", digits);
        if (end != std::string::npos && end > digits) text.replace(digits, end - digits, "N");
    }
    return text;
}

// A run's standard error without the settings summary's threads line: the
// one line by which runs at different -t counts differ, seconds aside.
inline std::string withoutThreadCount(std::string text) {
    const std::string head = "             threads: ";
    const std::size_t at = text.find(head);
    if (at != std::string::npos) text.erase(at, text.find('\n', at) + 1 - at);
    return text;
}
