// Joining a scene's directory with a file name it refers to (texture and
// bump-map files, included scenes), bounded by the fixed path fields.
#pragma once

#include <array>
#include <cstddef>
#include <string>

// Writes directory + "/" + name into dest (capacity characters including the
// terminating zero) and returns true. The result stays well formed:
// - an empty or null directory counts as ".";
// - an empty name, or ".", gives the directory alone;
// - leading "./" parts of the name are dropped ("./x" and "x" are the same
//   file relative to the directory), so joining again gives the same text;
// - an absolute name (beginning with "/") is taken as it is;
// - no second "/" is put after a directory that already ends in one, so the
//   directory "/" and the name x give "/x".
// When the result does not fit, dest is zero-filled and false is returned;
// the caller reports it with its own "ERROR: " line. Nothing is ever cut.
// dest may be the same array as directory or name.
bool joinPath(char* dest, std::size_t capacity, const char* directory, const char* name);

// The path a file named by a scene (an included scene, a mesh) is written
// back with, so that the saved scene finds it again wherever it is saved:
// the absolute form of directory + "/" + name when that file exists and the
// result fits, the joined path (as joinPath gives it) otherwise. False, with
// dest zero-filled, when not even the joined path fits.
bool savedPath(char* dest, std::size_t capacity, const char* directory, const char* name);

template <std::size_t N>
bool joinPath(std::array<char, N>& dest, const char* directory, const char* name) {
    return joinPath(dest.data(), N, directory, name);
}

// The canonical form of an existing file's path (symbolic links, "." and
// ".." resolved), so that different spellings of one file compare equal; the
// path itself when it cannot be resolved (the file does not exist).
std::string canonicalPath(const std::string& path);

// What tells a file from every other: its device and inode, so that all its
// names (hard links, symbolic links, other spellings) give the same; for a
// name the system cannot look up now, its canonical path. The two kinds never
// compare equal.
std::string fileIdentity(const std::string& path);

// The path of an existing file that path names, letting each part of it
// match a directory entry that differs only in letter case when no entry
// has the exact name (the first such entry in name order); empty when there
// is none. Only directories are listed: no file is opened.
std::string findIgnoringCase(const std::string& path);

// The directory of the file at path: "." for a bare name, "/" for a file
// in the root.
std::string directoryOfFile(const std::string& path);

// The path of a file that another file (a material library, a model) names,
// relative to directory: a backslash read as "/", leading "./" parts dropped, an
// exact name first, then one differing in case (findIgnoringCase). Empty
// when nothing is found; wanted is then the path as looked for.
std::string findReferencedFile(const std::string& directory, std::string name, std::string& wanted);

template <std::size_t N>
bool savedPath(std::array<char, N>& dest, const char* directory, const char* name) {
    return savedPath(dest.data(), N, directory, name);
}
