// The temporary file a save writes before it renames it over the
// destination. It never outlives its purpose, whatever ends the process:
//
// - Where the system allows it (Linux, O_TMPFILE), the file has no name
//   while it is written: a process that dies, even by SIGKILL, leaves
//   nothing. Once complete it is linked into the destination's directory
//   under a temporary name (".qv-save-XXXXXX") and renamed over the
//   destination, so the replacement stays one atomic step.
// - Elsewhere the file is made under that name from the start.
//
// While it has a name it is removed when the object goes away unless it was
// renamed into place, and also when a signal whose default action ends the
// process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
// SIGPIPE, ...) arrives meanwhile; the process then ends by that signal as
// it would have without the file. A signal that was ignored or handled stays
// so.
//
// One exists at a time in a process: saves are made on one thread.
#pragma once

#include <string>

class TemporaryFile {
public:
    // Creates the file, readable and writable by the owner only, in
    // directory; when that fails, fd() is -1 and error() holds errno.
    explicit TemporaryFile(const std::string& directory);
    // Closes the descriptor and removes the file unless it was renamed.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }

    // Once every byte is written: gives an unnamed file its temporary name
    // and closes the descriptor. 0, or errno.
    int complete();
    // Renames the completed file to destination: 0, or errno, and then the
    // file is still there to be removed.
    int renameTo(const std::string& destination);

private:
    std::string directory_;
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool unnamed_ = false;  // made with O_TMPFILE and not linked yet
    bool held_ = false;     // the file exists under path_
};
