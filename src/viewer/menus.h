// The right-button pop-up menu and its console prompts. Entries that need a
// value prompt on the standard error stream and read the answer from the
// standard input stream while the window waits.
#pragma once

#include <iosfwd>

// Creates the menu tree (File, Render, Options, Print Options, Help, Quit)
// and attaches it to the right mouse button.
void buildMenus();

// The menu callback: runs the entry's handler, then writes "done!".
// Value 0 (Quit) ends the process with status 0.
void menuSelect(int value);

// menuSelect with the answers read from the given stream.
void runMenuEntry(int value, std::istream& answers);
