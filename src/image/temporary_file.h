// The temporary file a save writes before it renames it over the
// destination (".qv-save-XXXXXX" in the destination's directory). It never
// outlives its purpose: it is removed when the object goes away unless it
// was renamed into place, and also when SIGINT, SIGTERM or SIGHUP ends the
// process while it exists; the process then ends by that signal as it would
// have without the file (a signal that was ignored stays ignored).
//
// One exists at a time in a process: saves are made on one thread.
#pragma once

#include <string>

class TemporaryFile {
public:
    // Creates the file, readable and writable by the owner only, in
    // directory; when that fails, fd() is -1 and error() holds errno.
    explicit TemporaryFile(const std::string& directory);
    // Removes the file unless it was renamed.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    // Closes the descriptor: 0, or errno.
    int close();
    // Renames the file to destination (the descriptor should be closed):
    // 0, or errno, and then the file is still there to be removed.
    int renameTo(const std::string& destination);

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool held_ = false;  // the file exists under path_
};
