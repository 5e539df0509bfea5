// A scene file opened for the token readers. It is read in large blocks
// straight from its file descriptor; the token readers scan each block in
// place. A read that fails is reported the way the standard file buffers
// report it, by std::ios_base::failure out of the buffer's underflow with the
// system's error code, which the token readers turn into a message and a bad
// stream (nothing leaves them as an exception).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>

// What may be read: asked for each block taken from a file, with the number
// of bytes not read from that file before and the name the file goes by. A
// refusal has been reported by the one who refuses; reading then stops as
// failed.
class ReadAllowance {
public:
    virtual ~ReadAllowance() = default;
    virtual bool allow(std::size_t bytes, const std::string& name) = 0;
};

// Thrown by the buffer when the allowance refused a block (already reported).
class ReadRefused : public std::ios_base::failure {
public:
    ReadRefused() : std::ios_base::failure("reading refused") {}
};

// The stream buffer of a SourceFile: input only, seekable within the file
// when the file is (a pipe is not, as with the standard file buffer), from
// its start, from the place reached and from its end, so that a reader can
// learn the file's length.
class SourceBuffer : public std::streambuf {
public:
    static constexpr std::size_t kBlockSize = std::size_t(1) << 16;

    SourceBuffer() = default;
    ~SourceBuffer() override;
    SourceBuffer(const SourceBuffer&) = delete;
    SourceBuffer& operator=(const SourceBuffer&) = delete;

    // Takes over fd (closed by this buffer).
    void adopt(int fd, bool seekable);
    // From now on every block is asked of allowance under name, beginning
    // with the bytes read already; false when those are refused.
    bool limit(ReadAllowance* allowance, std::string name);
    void close();

protected:
    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    int fd_ = -1;
    bool seekable_ = false;
    std::string name_;
    std::unique_ptr<char[]> block_;
    std::int64_t blockStart_ = 0;  // file offset of the block's first byte
    std::int64_t furthest_ = 0;    // bytes of the file read so far (the allowance is asked for more only)
    ReadAllowance* allowance_ = nullptr;
};

// Which files open() takes.
enum class SourceKind {
    Any,      // whatever the system opens and reads
    Regular,  // only regular files: a directory, a pipe or a device is refused without waiting on it
};

class SourceFile {
public:
    // Why open() failed.
    enum class Failure { None, Open, NotRegular, Read };

    SourceFile() : stream_(&buffer_) {}
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens path and reads its first block, so that a file that opens but
    // cannot be read fails here. On failure returns false with reason set:
    // the system's text ("No such file or directory", "Is a directory",
    // "Input/output error", ...), or "not a regular file" for what Regular
    // refuses. With a role ("included scene", ...), a file that opened is
    // listed among the inputs of the scene being read (noteInputFile in
    // lexer/reading.h). Every file a scene reads, of any kind, is opened
    // here: included scenes, images and meshes (Regular: a pipe, a device
    // or a directory is refused by what the opened file is, so nothing can
    // be put in its place between a check and the opening).
    bool open(const char* path, SourceKind kind, std::string& reason, const char* role = nullptr);
    // Puts the reading under an allowance (SourceBuffer::limit).
    bool limit(ReadAllowance* allowance, std::string name) { return buffer_.limit(allowance, std::move(name)); }
    // The step at which open() failed last: the system did not open the
    // file, Regular refused it, or its first block could not be read.
    Failure failure() const { return failure_; }
    // Whether what Regular refused was a directory.
    bool refusedDirectory() const { return refusedDirectory_; }
    // The file's size as the system gave it when it opened (0 for what is
    // not a regular file).
    std::uint64_t size() const { return size_; }
    std::istream& stream() { return stream_; }
    void close();

private:
    SourceBuffer buffer_;
    std::istream stream_;
    Failure failure_ = Failure::None;
    bool refusedDirectory_ = false;
    std::uint64_t size_ = 0;
};

// Opens the scene a user names (-s, the window's Open and Reload) as open()
// does for Regular: a pipe, a device or a directory is refused at once,
// without waiting for a writer. The reason is the system's text, "Is a
// directory" for a directory, or "<path> is not a regular file" (the words
// of a refused include).
bool openSceneFile(SourceFile& file, const char* path, std::string& reason);

// The system's text for a failure of the standard input classes (the error
// code's message when it carries one, else what()).
std::string failureReason(const std::exception& failure);
