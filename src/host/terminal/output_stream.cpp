// Writing to a file descriptor until every byte is written or the write fails.

#include "host/terminal/output_stream.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/system/system_call.hpp"

namespace zentu::host {

bool write_all_to_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = retry_interrupted(::write, fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        // A descriptor that is not ready is waited for. Anything else fails, a write that took
        // nothing of a non-empty piece too: asking again would ask for ever.
        const bool not_ready = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!not_ready) return false;
        pollfd entry{fd, POLLOUT, 0};
        if (retry_interrupted(::poll, &entry, nfds_t{1}, -1) < 0) return false;
    }
    return true;
}

}  // namespace zentu::host
