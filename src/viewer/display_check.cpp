#include "viewer/display_check.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "lexer/report.h"

namespace {

constexpr const char* kBatchHint = "; for batch mode give -I as the first argument";

// The display's name, as the error lines give it.
std::string displayInUse;

// The display name the window library will use: the value of a "-display"
// argument (it takes that option itself), else the environment's.
const char* displayName(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0) return argv[i + 1];
    return std::getenv("DISPLAY");
}

// Ends the process at once: the window library is in no state to be shut
// down, and render threads may be running.
[[noreturn]] void endWithError(const std::string& text) {
    report::error(report::kNowhere, text);
    std::_Exit(255);
}

// freeglut's errors: it goes on after the handler returns, so this must not.
void windowLibraryError(const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    if (std::strncmp(text, "failed to open display", 22) == 0)
        endWithError("cannot open display " + displayInUse + " for the interactive viewer" + kBatchHint);
    endWithError("the interactive viewer cannot use display " + displayInUse + ": " + text + kBatchHint);
}

// Xlib ends the process itself once this returns.
int connectionLost(Display*) { endWithError("lost the connection to display " + displayInUse); }

}  // namespace

DisplayConnection::DisplayConnection(int argc, char** argv) {
    const char* name = displayName(argc, argv);
    if (name == nullptr || name[0] == '\0') {
        report::error(report::kNowhere, "no display for the interactive viewer (DISPLAY is not set)", kBatchHint);
        return;
    }
    displayInUse = name;
    display_ = XOpenDisplay(name);
    if (display_ == nullptr)
        report::error(report::kNowhere, "cannot open display ", name, " for the interactive viewer", kBatchHint);
}

DisplayConnection::~DisplayConnection() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

void reportWindowSystemFailures() {
    glutInitErrorFunc(windowLibraryError);
    XSetIOErrorHandler(connectionLost);
}
