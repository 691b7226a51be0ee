/*
 * Writes a whole string to a descriptor, carrying on after short writes and waiting in poll()
 * while a non-blocking one is full.
 */
#include "host/fd_output_stream.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/system_call.hpp"

namespace zentu::host {

bool write_all_to_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = retry_interrupted(::write, fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0) {
            // Nothing of a non-empty write was taken: asking again would ask for ever.
            return false;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd entry{fd, POLLOUT, 0};
            // Without this wait the loop would spin. A false return may leave part of the bytes
            // written.
            if (retry_interrupted(::poll, &entry, nfds_t{1}, -1) < 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace zentu::host
