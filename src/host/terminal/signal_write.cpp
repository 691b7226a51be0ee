// Terminal bytes written from a signal handler, with an end to every loop.

#include "host/terminal/signal_write.hpp"

#include <poll.h>

#include <cerrno>

namespace zentu::host {

// Writes until the bytes run out or an attempt fails for good. Progress and interrupts go round
// again, and a full descriptor is polled first. The caller's errno is restored on both outcomes.
bool write_from_signal(int fd, std::string_view bytes, WriteCall write) {
    const int saved_errno = errno;
    int waits_left = room_waits;
    bool written_all = true;
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        // The count covers the whole call and progress does not refill it: 20 polls of 100 ms
        // bound the waiting to about 2 s, and one poll that times out already gives up.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits_left-- > 0) {
            pollfd entry{fd, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, room_wait_ms);
            if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
        }
        written_all = false;
        break;
    }
    errno = saved_errno;
    return written_all;
}

}  // namespace zentu::host
