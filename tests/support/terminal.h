// Runs a program with its standard error on a real pseudo-terminal (its
// standard output a pipe, its standard input empty), and shows what a
// terminal would display of the bytes written to it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "support/run_qv.h"

// stderrText holds the bytes as the terminal received them (the terminal
// turns each "\n" into "\r\n"). The child's environment is this process's
// with the changes applied.
inline RunResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                               const std::string& workDir, const RunEnvironment& environment = {}) {
    RunResult result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
    const std::string terminal = ptsname(master);
    int outPipe[2];
    if (pipe(outPipe) != 0) return result;
    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    const std::vector<char*> argv = execArray(argvStore);
    std::vector<std::string> envStore = childEnvironment(environment);
    const std::vector<char*> envp = execArray(envStore);

    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(terminal.c_str(), O_RDWR);
        const int empty = open("/dev/null", O_RDONLY);
        if (slave < 0 || empty < 0) _exit(127);
        dup2(empty, 0);
        dup2(outPipe[1], 1);
        dup2(slave, 2);
        close(slave);
        close(empty);
        close(outPipe[0]);
        close(outPipe[1]);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(outPipe[1]);
    // The master reads until the last holder of the terminal closes it
    // (EIO); the pipe until its end.
    int fds[2] = {master, outPipe[0]};
    char buffer[4096];
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd polled[2];
        int n = 0;
        for (int fd : fds)
            if (fd >= 0) polled[n++] = {fd, POLLIN, 0};
        if (poll(polled, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (polled[i].revents == 0) continue;
            const ssize_t r = read(polled[i].fd, buffer, sizeof buffer);
            const bool isMaster = polled[i].fd == fds[0];
            if (r > 0) {
                (isMaster ? result.stderrText : result.stdoutText).append(buffer, std::size_t(r));
            } else {
                close(polled[i].fd);
                (isMaster ? fds[0] : fds[1]) = -1;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}

// The lines a terminal shows after receiving bytes: a carriage return
// moves to the start of the line, where later characters overwrite what is
// there; a line feed starts a new line. Blanks at the end of a line are
// dropped.
inline std::vector<std::string> screenLines(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size()) line[column] = c;
            else line += c;
            ++column;
        }
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    if (lines.back().empty()) lines.pop_back();
    return lines;
}
