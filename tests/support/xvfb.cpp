#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// Upper bound of every wait; generous, for sanitizer builds on a busy machine.
constexpr std::chrono::seconds kDeadline(90);
constexpr std::chrono::milliseconds kPollInterval(40);

const char* const kWindowTitle = "^qrb kx417 ray tracer$";
const char* const kMenuTitle = "^freeglut menu$";
// Height of one pop-up menu entry and the menu's border, in pixels.
constexpr int kMenuEntryHeight = 25;
constexpr int kMenuBorder = 2;
// Where the menu is opened, in window (and, at the origin, screen) pixels.
constexpr int kMenuX = 20;
constexpr int kMenuY = 20;

template <typename Condition>
bool waitFor(Condition condition) {
    const auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(kPollInterval);
    }
    return condition();
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

std::vector<char*> argvOf(std::vector<std::string>& store) {
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

#if defined(__SANITIZE_ADDRESS__)
// The Mesa driver keeps a few buffers to the end of the process, and the
// OpenGL dispatch library unloads the driver before the leak check runs, so
// the report cannot name it. Loading the driver up front keeps it mapped, and
// the leak suppressions (tests/support/lsan.supp) can then match it by name.
void keepOpenGLDriverLoaded() {
    std::string preload;
    for (const char* library : {"/usr/lib/x86_64-linux-gnu/libGLX_mesa.so.0",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        if (access(library, R_OK) != 0) continue;
        if (!preload.empty()) preload += ' ';
        preload += library;
    }
    if (preload.empty()) return;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
}
#endif

// In a forked child: standard streams from the given descriptors (-1 for
// /dev/null), then exec. Never returns.
[[noreturn]] void execChild(std::vector<std::string> args, const std::string& display, int in, int out, int err,
                            const std::string& workDir = "", bool openGL = false) {
    const int null = open("/dev/null", O_RDWR);
    dup2(in >= 0 ? in : null, 0);
    dup2(out >= 0 ? out : null, 1);
    dup2(err >= 0 ? err : null, 2);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    if (openGL) keepOpenGLDriverLoaded();
#else
    (void)openGL;
#endif
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    std::vector<char*> argv = argvOf(args);
    execvp(argv[0], argv.data());
    _exit(127);
}

int waitStatus(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// Skips white space and '#' comments of a PPM header, then reads a number.
int ppmNumber(const std::string& data, std::size_t& at) {
    while (at < data.size()) {
        if (data[at] == '#') {
            while (at < data.size() && data[at] != '\n') ++at;
        } else if (std::isspace(static_cast<unsigned char>(data[at]))) {
            ++at;
        } else {
            break;
        }
    }
    int value = 0;
    while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at]))) value = value * 10 + (data[at++] - '0');
    return value;
}

Screenshot parsePpm(const std::string& data) {
    Screenshot shot;
    if (data.compare(0, 2, "P6") != 0) return shot;
    std::size_t at = 2;
    const int width = ppmNumber(data, at);
    const int height = ppmNumber(data, at);
    const int maxValue = ppmNumber(data, at);
    ++at;  // the single white-space character before the raster
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 3;
    if (width <= 0 || height <= 0 || maxValue != 255 || data.size() < at + bytes) return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                    data.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    return shot;
}

// What is on the screen inside a window's rectangle, cut from a screenshot of
// the root window.
Screenshot screenArea(const XServer& server, const WindowGeometry& g) {
    const std::string crop = std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
                             "+" + std::to_string(g.y);
    const Screenshot shot =
        parsePpm(server.run({"sh", "-c", "xwd -root -silent | convert xwd:- -crop " + crop + " +repage -depth 8 ppm:-"})
                     .output);
    // A failed screenshot, or a rectangle partly off the screen, gives none.
    return shot.width == g.width && shot.height == g.height ? shot : Screenshot{};
}

// The row a pop-up menu shows highlighted, in a picture of the menu alone, or
// -1. freeglut draws the entry it takes to be under the pointer on a
// background of its own colour: the lit row is the one whose margin, left of
// its label, has a colour no other row has, all the others being alike (so a
// menu of two rows cannot tell).
int highlightedRow(const Screenshot& menu) {
    const int rows = (menu.height - 2 * kMenuBorder) / kMenuEntryHeight;
    const auto margin = [&](int row) {
        return menu.pixel(kMenuBorder + 1, kMenuBorder + row * kMenuEntryHeight + kMenuEntryHeight / 2);
    };
    int lit = -1;
    for (int row = 0; row < rows; ++row) {
        int alike = 0;
        for (int other = 0; other < rows; ++other) alike += other != row && margin(other) == margin(row);
        if (alike == 0) {
            if (lit >= 0) return -1;  // a second row of a colour of its own
            lit = row;
        } else if (alike != rows - 2) {
            return -1;  // no row lit, or the others not alike
        }
    }
    return lit;
}

}  // namespace

bool waitUntil(const std::function<bool()>& condition) { return waitFor(condition); }

bool windowToolsAvailable() {
    for (const char* program : {"Xvfb", "xdotool", "xwd", "convert"})
        if (!onPath(program)) return false;
    return true;
}

std::array<int, 3> Screenshot::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
    const unsigned char* p = rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return {p[0], p[1], p[2]};
}

XServer::XServer() : XServer(std::vector<std::string>{"-noreset"}) {}

XServer::XServer(const std::vector<std::string>& options) {
    char logName[] = "/tmp/qv-xvfb-log-XXXXXX";
    const int log = mkstemp(logName);
    if (log < 0) return;
    logPath_ = logName;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        close(log);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // A copy without close-on-exec carries the display number back.
        const int fd = fcntl(ready[1], F_DUPFD, 10);
        // By default no reset when the last client leaves: a client that
        // connects while the server resets is turned away.
        std::vector<std::string> command{"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp"};
        command.insert(command.end(), options.begin(), options.end());
        execChild(command, "", -1, -1, log);
    }
    close(log);
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return;
    }
    pid_ = pid;

    // Xvfb writes the display number and a line end once it accepts clients.
    std::string number;
    const auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
        pollfd p{ready[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(ready[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    // Make sure clients get through before any test starts one (a server
    // that ends with its last client would end after this one).
    for (const std::string& option : options)
        if (option == "-terminate") return;
    if (!waitFor([this] { return xdotool({"getdisplaygeometry"}).status == 0; })) display_.clear();
}

XServer::~XServer() {
    stop();
    if (!logPath_.empty()) unlink(logPath_.c_str());
}

std::string XServer::log() const {
    std::ifstream in(logPath_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void XServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitStatus(pid_);
    }
    pid_ = -1;
}

CommandResult XServer::run(const std::vector<std::string>& args) const {
    CommandResult result;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) execChild(args, display_, -1, out[1], -1);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return result;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) result.output.append(buffer, std::size_t(n));
    close(out[0]);
    result.status = waitStatus(pid);
    return result;
}

CommandResult XServer::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    return run(command);
}

Screenshot XServer::screenshot(const std::string& windowId) const {
    const std::string source = windowId.empty() ? "-root" : "-id " + windowId;
    return parsePpm(run({"sh", "-c", "xwd -silent " + source + " | convert xwd:- -depth 8 ppm:-"}).output);
}

std::vector<std::string> XServer::visibleWindows(const std::string& namePattern) const {
    std::vector<std::string> ids;
    std::stringstream lines(xdotool({"search", "--onlyvisible", "--name", namePattern}).output);
    std::string id;
    while (lines >> id) ids.push_back(id);
    return ids;
}

QvWindow::QvWindow(const XServer& server, const std::vector<std::string>& args, const std::string& workDir)
    : server_(server), errorPath_(workDir + "/qv-stderr.txt") {
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    const int err = open(errorPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> command{QV_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) execChild(command, server.display(), in[0], -1, err, workDir, true);
    close(in[0]);
    if (err >= 0) close(err);
    if (pid < 0) {
        close(in[1]);
        return;
    }
    pid_ = pid;
    input_ = in[1];
    std::signal(SIGPIPE, SIG_IGN);
}

QvWindow::~QvWindow() {
    closeInput();
    if (pid_ > 0 && running()) {
        kill(pid_, SIGKILL);
        waitStatus(pid_);
    }
}

bool QvWindow::running() {
    if (pid_ <= 0 || exited_) return false;
    int wstatus = 0;
    const pid_t done = waitpid(pid_, &wstatus, WNOHANG);
    if (done == 0) return true;
    exited_ = true;
    status_ = (done == pid_ && WIFEXITED(wstatus)) ? WEXITSTATUS(wstatus) : -1;
    return false;
}

int QvWindow::waitForExit() {
    if (!waitFor([this] { return !running(); })) {
        kill(pid_, SIGKILL);
        waitStatus(pid_);
        exited_ = true;
        status_ = -1;
    }
    return status_;
}

bool QvWindow::waitForWindow() {
    return waitFor([this] {
        if (!running()) return true;
        const std::vector<std::string> ids = server_.visibleWindows(kWindowTitle);
        if (!ids.empty()) windowId_ = ids.front();
        return !ids.empty();
    }) && !windowId_.empty();
}

WindowGeometry QvWindow::geometry() const {
    WindowGeometry g;
    const std::string text = server_.xdotool({"getwindowgeometry", windowId_}).output;
    const std::size_t position = text.find("Position: ");
    const std::size_t size = text.find("Geometry: ");
    if (position != std::string::npos) std::sscanf(text.c_str() + position, "Position: %d,%d", &g.x, &g.y);
    if (size != std::string::npos) std::sscanf(text.c_str() + size, "Geometry: %dx%d", &g.width, &g.height);
    return g;
}

bool QvWindow::waitForSize(int width, int height) const {
    return waitFor([&] {
        const WindowGeometry g = geometry();
        return g.width == width && g.height == height;
    });
}

bool QvWindow::moveToOrigin() const { return moveTo(0, 0); }

bool QvWindow::moveTo(int x, int y) const {
    server_.xdotool({"windowmove", windowId_, std::to_string(x), std::to_string(y)});
    return waitFor([&] {
        const WindowGeometry g = geometry();
        return g.x == x && g.y == y;
    });
}

void QvWindow::answer(const std::string& text) {
    std::size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
        const ssize_t n = write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
}

void QvWindow::closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

std::string QvWindow::errorText() const {
    std::ifstream in(errorPath_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int QvWindow::countText(const std::string& needle) const {
    const std::string text = errorText();
    int count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

bool QvWindow::waitForText(const std::string& needle, int count) const {
    return waitFor([&] { return countText(needle) >= count; });
}

bool QvWindow::waitForErrorText(const std::function<bool(const std::string& text)>& condition) const {
    return waitFor([&] { return condition(errorText()); });
}

bool QvWindow::chooseMenuEntry(int mainRow, int subRow) const { return menuEntry(mainRow, subRow, true); }

bool QvWindow::releaseOverSubmenuEntry(int mainRow, int subRow) const { return menuEntry(mainRow, subRow, false); }

bool QvWindow::menuEntry(int mainRow, int subRow, bool clickSubmenuEntry) const {
    // The menu opens where the button goes down, a little inside the window.
    const WindowGeometry window = geometry();
    const int menuX = window.x + kMenuX;
    const int menuY = window.y + kMenuY;
    const std::string x0 = std::to_string(menuX);
    const auto rowCentre = [](int top, int row) { return top + kMenuBorder + row * kMenuEntryHeight + kMenuEntryHeight / 2; };
    // The visible menu window whose left edge is at least minX and whose top
    // edge is within a few pixels of top (any top when top is negative).
    const auto menuAt = [&](int minX, int top, WindowGeometry& found) {
        for (const std::string& id : server_.visibleWindows(kMenuTitle)) {
            const std::string text = server_.xdotool({"getwindowgeometry", id}).output;
            WindowGeometry g;
            const std::size_t position = text.find("Position: ");
            const std::size_t size = text.find("Geometry: ");
            if (position == std::string::npos || size == std::string::npos) continue;
            std::sscanf(text.c_str() + position, "Position: %d,%d", &g.x, &g.y);
            std::sscanf(text.c_str() + size, "Geometry: %dx%d", &g.width, &g.height);
            if (g.x >= minX && (top < 0 || std::abs(g.y - top) <= kMenuBorder + 1)) {
                found = g;
                return true;
            }
        }
        return false;
    };

    // An earlier entry's menu closes once its handler has finished.
    if (!waitFor([&] { return server_.visibleWindows(kMenuTitle).empty(); })) return false;
    // Step aside first, so that the synchronous move always moves.
    server_.xdotool({"mousemove", std::to_string(menuX + 1), std::to_string(menuY + 1), "mousemove", "--sync", x0,
                     std::to_string(menuY)});
    server_.xdotool({"mousedown", "3"});
    WindowGeometry mainMenu;
    if (!waitFor([&] { return menuAt(menuX, -1, mainMenu); })) return false;

    const int y = rowCentre(mainMenu.y, mainRow);
    server_.xdotool({"mousemove", "--sync", std::to_string(menuX + 10), std::to_string(menuY + 6)});
    server_.xdotool({"mousemove", "--sync", std::to_string(mainMenu.x + 20), std::to_string(y)});
    // freeglut picks the entry it has drawn highlighted: once it shows the
    // wanted one lit, it has taken in the pointer's moves.
    const auto lit = [&](const WindowGeometry& menu, int row) {
        return waitFor([&] { return highlightedRow(screenArea(server_, menu)) == row; });
    };
    if (subRow < 0) {
        // Releasing the button over an entry of the main menu chooses it.
        if (!lit(mainMenu, mainRow)) return false;
        server_.xdotool({"mouseup", "3"});
    } else {
        // A submenu opens beside its entry, its top level with the entry's
        // top (the submenu of an entry passed on the way may still show).
        // The release over one of its entries leaves the menu open, and a
        // click then chooses the entry.
        WindowGeometry subMenu;
        const int subTop = mainMenu.y + mainRow * kMenuEntryHeight;
        if (!waitFor([&] { return menuAt(mainMenu.x + mainMenu.width - kMenuBorder, subTop, subMenu); }))
            return false;
        // Two different points: a synchronous move to where the pointer
        // already is would wait for a motion that never comes.
        server_.xdotool({"mousemove", "--sync", std::to_string(subMenu.x + 20), std::to_string(y)});
        server_.xdotool({"mousemove", "--sync", std::to_string(subMenu.x + 30),
                         std::to_string(rowCentre(subMenu.y, subRow))});
        if (!lit(subMenu, subRow)) return false;
        server_.xdotool({"mouseup", "3"});
        if (!clickSubmenuEntry) return true;
        // The click chooses the entry lit when it comes. The release leaves
        // the menu open and changes nothing on the screen, so this holds at
        // once unless the menu went away or another entry lit up.
        if (!lit(subMenu, subRow)) return false;
        server_.xdotool({"click", "1"});
    }
    // The handler runs now, with the menu still shown while it waits for an
    // answer; the caller answers and waits for its messages.
    return true;
}

void QvWindow::drag(int button, int x0, int y0, int x1, int y1, int steps) const {
    const WindowGeometry g = geometry();
    const auto screen = [&](int x, int y) { return std::vector<std::string>{std::to_string(g.x + x), std::to_string(g.y + y)}; };
    const std::string b = std::to_string(button);
    auto move = [&](int x, int y) {
        std::vector<std::string> args{"mousemove", "--sync"};
        for (const std::string& s : screen(x, y)) args.push_back(s);
        server_.xdotool(args);
    };
    move(x0, y0);
    server_.xdotool({"mousedown", b});
    for (int i = 1; i <= steps; ++i) move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    server_.xdotool({"mouseup", b});
}

void QvWindow::key(const std::string& key) const { server_.xdotool({"key", "--window", windowId_, key}); }
