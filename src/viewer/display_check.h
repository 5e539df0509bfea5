// Before the window library starts: can the viewer reach an X display?
#pragma once

// True when the display that the window library will open (the one named
// by a "-display" argument, else by DISPLAY) can be opened. Otherwise prints
// one "ERROR: " line saying so, pointing at batch mode, and returns false.
bool displayAvailable(int argc, char** argv);
