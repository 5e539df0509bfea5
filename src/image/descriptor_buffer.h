// An output stream buffer over a file descriptor that keeps the system's
// error of the first write that failed (a full disk, the file-size limit),
// so that whoever owns the file can report that reason. A writer that must
// go back (the EXR writer fills in its table of line offsets last) may seek:
// the bytes held are written first, then the descriptor is moved.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>

class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
    // errno of the write that failed, or 0.
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    bool drain();

    int fd_;
    int error_ = 0;
    // The file offset of the buffer's first byte (the descriptor starts at 0).
    off_type start_ = 0;
    std::array<char, 1 << 16> buffer_{};
};

// Whether out failed writing into a DescriptorBuffer that knows the system's
// reason: the owner of the file reports it, and a writer says nothing more.
bool failureHasReason(const std::ostream& out);
