#pragma once
/// A pseudo-terminal for tests: the program side is `slave`, the test plays the terminal on
/// `master`.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zentu::host_test {

class Pty {
public:
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        hang_up();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    /// What the program wrote, waiting up to `wait_ms` for the first byte.
    std::string read_output(int wait_ms = 200) {
        std::string bytes;
        pollfd entry{master, POLLIN, 0};
        while (::poll(&entry, 1, bytes.empty() ? wait_ms : 20) > 0) {
            char buffer[256];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    /// Bytes the terminal sends to the program (keys, replies).
    void type(std::string_view bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    /// Waits up to `wait_ms` until the program side has input to read, without reading it.
    bool input_arrived(int wait_ms = 1000) const {
        pollfd entry{slave, POLLIN, 0};
        return ::poll(&entry, 1, wait_ms) == 1;
    }
    /// Closes the terminal side: the program side sees a hang-up.
    void hang_up() {
        if (master >= 0) ::close(master);
        master = -1;
    }

    int master = -1;
    int slave = -1;
};

}  // namespace zentu::host_test
