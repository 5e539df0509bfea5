// The command-line grammar shared by the batch and the interactive mode, the
// usage text and the settings summary.
#pragma once

#include <array>
#include <iosfwd>

#include "model/settings.h"

// Reads flags from argv[1] to argv[argc - 1] into the record. Usage errors
// and invalid values print their message and end the process with -1.
void parseOptions(int argc, char** argv);

// Writes the usage text and ends the process with status -1.
[[noreturn]] void printUsage();
// From now on the usage text is qv-mpi's: it names qv-mpi and shows the
// batch mode alone, the one it runs.
void useBatchOnlyUsage();

// Writes the settings summary: five lines, one more for each of -j, -a, -p
// and -h that is set, the threads (those of -t, or the count used without it),
// and a line for each of -b and -g that is on.
std::ostream& printOptions(std::ostream& out);
// The same for the window's Print Options, without the destination line
// while no destination is set.
std::ostream& printWindowOptions(std::ostream& out);

// Copies path into a path field. Returns false, leaving the field
// unchanged, when path does not fit (kPathCapacity - 1 characters at most).
bool setOptionPath(std::array<char, RenderOptions::kPathCapacity>& field, const char* path);
