/*
 * Presents a file descriptor as an input stream, holding one block of 64 KiB at a time.
 * SourceFile::open checks what the descriptor refers to, hands it to the buffer and forces the
 * first read; later reads reach underflow whenever the block is used up. A position in the file is
 * blockStart_ plus the offset in the get area, while the system's own offset stands at the end of
 * the block, and the seek functions keep both in step.
 */
#include "lexer/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "lexer/reading.h"

SourceBuffer::~SourceBuffer() { close(); }

void SourceBuffer::adopt(int fd, bool seekable) {
    close();
    fd_ = fd;
    seekable_ = seekable;
    blockStart_ = 0;
    furthest_ = 0;
    setg(nullptr, nullptr, nullptr);
}

bool SourceBuffer::limit(ReadAllowance* allowance, std::string name) {
    allowance_ = allowance;
    name_ = std::move(name);
    // Bytes read before the allowance was set are charged now: if open() took a first block of
    // 65536 bytes, allow is asked for 65536 at once.
    return allowance_ == nullptr || furthest_ == 0 || allowance_->allow(static_cast<std::size_t>(furthest_), name_);
}

void SourceBuffer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    allowance_ = nullptr;
    setg(nullptr, nullptr, nullptr);
}

SourceBuffer::int_type SourceBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (fd_ < 0) return traits_type::eof();
    if (!block_) block_.reset(new char[kBlockSize]);
    char* const block = block_.get();
    // The block just used up ends where the next begins: start 65536 with 65536 bytes held gives
    // 131072. After a seek outside the block the get area is empty, so next is the seek target
    // itself.
    const std::int64_t next = blockStart_ + (egptr() - eback());
    blockStart_ = next;
    setg(block, block, block);
    ssize_t got = 0;
    do {
        got = ::read(fd_, block, kBlockSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // errno is copied first, because building the exception may change it.
        const int error = errno;
        throw std::ios_base::failure("read failed", std::error_code(error, std::generic_category()));
    }
    if (got == 0) return traits_type::eof();
    const std::int64_t end = next + got;
    // Blocks read again after a seek back are not charged twice: with furthest_ at 65536,
    // rereading from 0 ends at 65536 and asks for nothing.
    if (end > furthest_) {
        if (allowance_ != nullptr && !allowance_->allow(static_cast<std::size_t>(end - furthest_), name_))
            throw ReadRefused();
        furthest_ = end;
    }
    setg(block, block, block + got);
    return traits_type::to_int_type(*block);
}

SourceBuffer::pos_type SourceBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                             std::ios_base::openmode which) {
    if (!(which & std::ios_base::in) || !seekable_ || fd_ < 0) return pos_type(off_type(-1));
    // Counts from the character the reader has reached, not from the system's offset: block start
    // 65536 with 100 characters consumed and off 0 gives 65636.
    if (dir == std::ios_base::cur) return seekpos(pos_type(blockStart_ + (gptr() - eback()) + off), which);
    if (dir == std::ios_base::beg) return seekpos(pos_type(off), which);
    // From the end: of the file's size now, so that a reader may learn the
    // length of what it reads (an image's header is checked against it).
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return pos_type(off_type(-1));
    return seekpos(pos_type(static_cast<off_type>(info.st_size) + off), which);
}

SourceBuffer::pos_type SourceBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    const std::int64_t target = static_cast<std::int64_t>(off_type(pos));
    if (!(which & std::ios_base::in) || !seekable_ || fd_ < 0 || target < 0) return pos_type(off_type(-1));
    // Within the block held: no system call.
    if (eback() != nullptr && target >= blockStart_ && target <= blockStart_ + (egptr() - eback())) {
        setg(eback(), eback() + (target - blockStart_), egptr());
        return pos;
    }
    if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) return pos_type(off_type(-1));
    blockStart_ = target;
    // An empty get area at the new start makes underflow read from target.
    setg(block_.get(), block_.get(), block_.get());
    return pos;
}

bool SourceFile::open(const char* path, SourceKind kind, std::string& reason, const char* role) {
    close();
    // Set ahead for the early returns below; the steps that fail otherwise overwrite it.
    failure_ = Failure::Open;
    refusedDirectory_ = false;
    reason.clear();
    // A pipe opened for reading would wait for a writer; a file that has to
    // be regular is looked at first without waiting.
    int flags = O_RDONLY | O_CLOEXEC;
    if (kind == SourceKind::Regular) flags |= O_NONBLOCK;
    int fd = -1;
    do {
        fd = ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // Asks about the open descriptor, not the path, so the answer holds for the very file that
    // will be read.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (kind == SourceKind::Regular && !S_ISREG(info.st_mode)) {
        failure_ = Failure::NotRegular;
        refusedDirectory_ = S_ISDIR(info.st_mode);
        reason = "not a regular file";
        ::close(fd);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        reason = std::strerror(EISDIR);
        ::close(fd);
        return false;
    }
    // Not waiting was needed for the opening alone; reads should block as usual.
    if (kind == SourceKind::Regular) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size_ = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    // A seek by nothing moves nothing but fails on a pipe, which tells whether seeking works.
    const bool seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    // From here the buffer owns fd; the failing paths above have to close it themselves.
    buffer_.adopt(fd, seekable);
    if (role != nullptr)
        noteInputFile(path, role, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino));
    stream_.clear();
    try {
        // Fetches the first block without consuming a character. An empty file gives end of file,
        // not an exception, so it opens successfully. No allowance can refuse here, since adopt()
        // has dropped any earlier one.
        buffer_.sgetc();
    } catch (const std::ios_base::failure& failure) {
        failure_ = Failure::Read;
        reason = failureReason(failure);
        close();
        return false;
    }
    failure_ = Failure::None;
    return true;
}

void SourceFile::close() {
    buffer_.close();
    stream_.clear();
    size_ = 0;
}

bool openSceneFile(SourceFile& file, const char* path, std::string& reason) {
    if (file.open(path, SourceKind::Regular, reason)) return true;
    if (file.failure() == SourceFile::Failure::NotRegular)
        reason = file.refusedDirectory() ? std::strerror(EISDIR) : std::string(path) + " is not a regular file";
    return false;
}

std::string failureReason(const std::exception& failure) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
        // io_errc::stream is the code a failure carries when it was built from a text alone, as
        // ReadRefused is; its message is generic, so what() serves better.
        if (system->code().value() != 0 && system->code() != std::io_errc::stream) return system->code().message();
    }
    return failure.what();
}
