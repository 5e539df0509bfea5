// Before and while the window library starts: can the viewer reach an X
// display, and what is said when it cannot.
#pragma once

#include <memory>

struct _XDisplay;

// An open connection to the display the window library will use. Held until
// the window is up: an X server with no other client resets when its last
// client leaves, and a connection made during the reset is turned away.
class DisplayConnection {
public:
    // Opens the display named by a "-display" argument, else by DISPLAY.
    // When it cannot, prints one "ERROR: " line saying so, pointing at
    // batch mode, and ok() is false.
    DisplayConnection(int argc, char** argv);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    bool ok() const { return display_ != nullptr; }

private:
    _XDisplay* display_ = nullptr;
};

// From here on a failure of the window library or of the display (freeglut's
// errors, a lost connection) prints one "ERROR: " line and ends the process
// with status -1, instead of the library's own message and status 1. Call
// once the display was found; before glutInit.
void reportWindowSystemFailures();
