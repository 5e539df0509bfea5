/*
 * Gathers stream output in a fixed buffer and passes it to the descriptor through drain(), which
 * overflow, sync and every seek that moves the descriptor call first. start_ plus the bytes held
 * gives the logical position. The first system call that fails leaves its errno in error_, and
 * from then on draining and seeking are refused.
 */
#include "image/descriptor_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    // An eof argument only asks for a flush; otherwise drain() has just emptied the buffer, so the
    // character has room.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

DescriptorBuffer::pos_type DescriptorBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                     std::ios_base::openmode which) {
    if ((which & std::ios_base::out) == 0 || error_ != 0) return pos_type(off_type(-1));
    // Asking where the writing stands costs no write.
    if (off == 0 && dir == std::ios_base::cur) return pos_type(start_ + (pptr() - pbase()));
    if (!drain()) return pos_type(off_type(-1));
    const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
    if (at < 0) {
        // A failed seek is as final as a failed write.
        error_ = errno;
        return pos_type(off_type(-1));
    }
    start_ = static_cast<off_type>(at);
    return pos_type(start_);
}

DescriptorBuffer::pos_type DescriptorBuffer::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

bool DescriptorBuffer::drain() {
    if (error_ != 0) return false;
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The buffer is not reset here, so after a partial write start_ and pbase() disagree;
            // error_ keeps seekoff from using them.
            error_ = errno;
            return false;
        }
        // With 65536 bytes held and 4096 taken, start_ rises by 4096 and 61440 remain.
        p += n;
        start_ += n;
        left -= static_cast<std::size_t>(n);
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
}

bool failureHasReason(const std::ostream& out) {
    const auto* buffer = dynamic_cast<const DescriptorBuffer*>(out.rdbuf());
    return buffer != nullptr && buffer->error() != 0;
}
