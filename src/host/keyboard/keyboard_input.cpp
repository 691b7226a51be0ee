// The byte input of a descriptor: standard input read byte by byte when it is a file or a pipe.

#include "host/keyboard/keyboard_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "host/system/signals.hpp"
#include "host/system/system_call.hpp"

namespace zentu::host {

std::optional<std::uint8_t> FdByteInput::read_byte() {
    while (next_ == end_ && !ended_) {
        // Wait for the input or for a signal that ends the program, whichever comes first: a
        // pipe whose writer is silent must not keep the program from its orderly end.
        std::array<pollfd, 2> waits{pollfd{fd_, POLLIN, 0}, pollfd{wake_fd(), POLLIN, 0}};
        // An ending signal that interrupts the wait ends it, also without the wake descriptor.
        const int ready = retry_interrupted([&] {
            return termination_signal() ? 0 : ::poll(waits.data(), waits[1].fd >= 0 ? 2 : 1, -1);
        });
        if (termination_signal()) return std::nullopt;
        if (ready < 0) {
            ended_ = true;
            break;
        }
        // A wake that is no end (a resize) is used up here, or the poll would not wait again.
        if (waits[1].revents != 0) drain_wake_fd();
        if (termination_signal()) return std::nullopt;
        if (waits[0].revents == 0) continue;
        const ssize_t got = retry_interrupted(::read, fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            next_ = 0;
            end_ = static_cast<std::size_t>(got);
        } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            ended_ = true;
        }
    }
    if (next_ == end_) return std::nullopt;
    return buffer_[next_++];
}

}  // namespace zentu::host
