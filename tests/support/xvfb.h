// A private X server (Xvfb) for window tests, and a running interactive qv
// driven through it with xdotool. Every XServer picks its own free display
// number (Xvfb -displayfd), so tests can run in parallel. Waits are for
// conditions (a window mapped, a message written, a size reached), each
// bounded by a generous deadline so a broken build fails instead of hanging.
#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

// True when the programs the window tests need are on the PATH.
bool windowToolsAvailable();

// Polls condition until it holds, up to the deadline every wait here has
// (generous, for sanitizer builds on a busy machine); its last result.
bool waitUntil(const std::function<bool()>& condition);

struct CommandResult {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string output;  // standard output
};

// An RGB screenshot; pixel() is (0, 0, 0) outside it.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    bool valid() const { return width > 0 && height > 0; }
    std::array<int, 3> pixel(int x, int y) const;
};

class XServer {
public:
    XServer();  // starts Xvfb with one 1024 x 768 x 24 screen, never reset
    // The same screen, with these Xvfb options instead of "-noreset". A
    // server given "-terminate" ends when its last client leaves: no client
    // of the test's own connects before the test's first.
    explicit XServer(const std::vector<std::string>& options);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; }
    // Ends the server now (the destructor then does nothing).
    void stop();
    // What the server wrote to its standard error ("-audit 2" among the
    // options logs each client's connection, with its process id).
    std::string log() const;

    // Runs a program (looked up on the PATH) with DISPLAY set to this server.
    CommandResult run(const std::vector<std::string>& args) const;
    // Runs xdotool with the given arguments.
    CommandResult xdotool(const std::vector<std::string>& args) const;
    // The contents of one window (an X window id in decimal), or of the root
    // window for an empty id.
    Screenshot screenshot(const std::string& windowId = "") const;
    // Ids of the visible windows whose name matches the pattern.
    std::vector<std::string> visibleWindows(const std::string& namePattern) const;

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string logPath_;
};

struct WindowGeometry {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};

// An interactive qv under an XServer: its standard input is a pipe the test
// writes answers into, its standard error goes to a file in workDir.
class QvWindow {
public:
    QvWindow(const XServer& server, const std::vector<std::string>& args, const std::string& workDir);
    ~QvWindow();  // ends qv if it still runs
    QvWindow(const QvWindow&) = delete;
    QvWindow& operator=(const QvWindow&) = delete;

    // Waits for the window to be mapped and remembers its id.
    bool waitForWindow();
    const std::string& windowId() const { return windowId_; }
    pid_t pid() const { return pid_; }

    WindowGeometry geometry() const;
    bool waitForSize(int width, int height) const;
    // Moves the window to the screen origin (the pop-up menu needs it there).
    bool moveToOrigin() const;
    bool moveTo(int x, int y) const;
    Screenshot screenshot() const { return server_.screenshot(windowId_); }

    // Writes text to qv's standard input.
    void answer(const std::string& text);
    // Closes qv's standard input (end of input).
    void closeInput();

    std::string errorText() const;
    // Waits until the error text holds needle at least count times.
    bool waitForText(const std::string& needle, int count = 1) const;
    int countText(const std::string& needle) const;
    // Waits until the error text satisfies the condition.
    bool waitForErrorText(const std::function<bool(const std::string& text)>& condition) const;

    // Chooses a menu entry by position: the row in the main menu (from 0)
    // and, for an entry of a submenu, the row in that submenu. The window
    // must be at the screen origin. Returns once the entry is chosen; its
    // handler may still be running (or waiting for an answer).
    bool chooseMenuEntry(int mainRow, int subRow = -1) const;
    // Opens the menu, moves onto a submenu's entry with the button held and
    // releases it there (which the window library may take for an entry of
    // the main menu; away from the screen origin it does).
    bool releaseOverSubmenuEntry(int mainRow, int subRow) const;
    // A left or middle drag in window coordinates, the pointer moving in
    // the given number of steps.
    void drag(int button, int x0, int y0, int x1, int y1, int steps = 5) const;
    void key(const std::string& key) const;

    // Waits for qv to end; its exit status, or -1 after a signal or when it
    // does not end in time (it is killed then).
    int waitForExit();
    bool running();

private:
    bool menuEntry(int mainRow, int subRow, bool clickSubmenuEntry) const;

    const XServer& server_;
    std::string errorPath_;
    pid_t pid_ = -1;
    int input_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string windowId_;
};
