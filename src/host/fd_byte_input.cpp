/*
 * Hands out a descriptor's bytes one at a time from a buffer that read() refills, waiting in
 * poll() when a non-blocking descriptor is empty.
 */
#include "host/fd_byte_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zentu::host {

std::optional<std::uint8_t> FdByteInput::read_byte() {
    while (next_ == end_ && !ended_) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            next_ = 0;
            end_ = static_cast<std::size_t>(got);
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry{fd_, POLLIN, 0};
            // An interrupted wait is no end of input: the loop simply reads again.
            if (::poll(&entry, 1, -1) < 0 && errno != EINTR) ended_ = true;
        } else if (got == 0 || errno != EINTR) {
            ended_ = true;
        }
    }
    if (next_ == end_) return std::nullopt;
    return buffer_[next_++];
}

}  // namespace zentu::host
