// The interactive mode, which qv enters when the first argument is not a
// batch mode word: the window over the scene the flags name. The qv
// executable holds one of its two definitions: the window's
// (app/window_mode.cpp) or, in a build without the window, one line saying
// that there is none (app/no_window_mode.cpp).
#pragma once

// Runs the interactive mode; returns the process's exit status when it ends
// without ending the process itself.
int runWindowMode(int argc, char** argv);
