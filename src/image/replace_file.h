// Writing a file so that a failure never costs the file that was there: the
// bytes go to a new temporary file in the destination's directory, which is
// renamed over the destination only once everything has reached it. Nothing
// but that temporary file is ever removed, and nothing that is not a regular
// file is ever replaced.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "lexer/places.h"

// Why a file could not be written at path right now, as a system error text
// where there is one: a missing directory, a destination that is a
// directory, a dangling link, one that is not a regular file, a file this
// process may not write, or one it may not replace because the directory is
// sticky and neither the file nor the directory is the process's; a
// directory that does not take a new file (found by making the temporary
// file there and removing it again) is named: "directory <dir>: <error>".
// Empty when nothing stands in the way. A symbolic link names the file it
// points to, which is the one replaced.
std::string replaceProblem(const char* path);

// Creates the temporary file (TemporaryFile: it never outlives the save,
// even when a signal ends the process), hands its stream to write, and on success
// (write returned 0 and every byte was stored) renames it over the
// destination. A new file gets the usual mode for new files; a replaced one
// keeps its mode, and its owner and group where this process may give them.
// With inputs (the files a scene read, by device and inode), a destination
// that is one of them is refused before anything is written and again at the
// moment of the rename, where path is looked up once more: a destination
// replaced meanwhile by a link to an input never receives the picture.
// Returns 0 or -1; on -1, when reason is given, it holds the system's error
// text if one is known, or "the same file as the <role> <path>".
int replaceFile(const char* path, const std::function<int(std::ostream&)>& write, std::string* reason,
                const std::vector<InputFile>* inputs = nullptr);
