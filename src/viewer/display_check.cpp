#include "viewer/display_check.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

constexpr const char* kBatchHint = "; for batch mode give -I as the first argument";

// The display name the window library will use: the value of a "-display"
// argument (it takes that option itself), else the environment's.
const char* displayName(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-display") == 0) return argv[i + 1];
    return std::getenv("DISPLAY");
}

}  // namespace

bool displayAvailable(int argc, char** argv) {
    const char* name = displayName(argc, argv);
    if (name == nullptr || name[0] == '\0') {
        std::cerr << "ERROR: no display for the interactive viewer (DISPLAY is not set)" << kBatchHint << std::endl;
        return false;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        std::cerr << "ERROR: cannot open display " << name << " for the interactive viewer" << kBatchHint
                  << std::endl;
        return false;
    }
    XCloseDisplay(display);
    return true;
}
