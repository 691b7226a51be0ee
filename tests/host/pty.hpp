#pragma once
/// A pseudo-terminal for tests: the program side is `slave`, the test plays the terminal on
/// `master`.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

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

    /// Everything the program side has written so far. A mark written on the program side after
    /// it comes through last, so the wait ends when the output does, however late the kernel
    /// hands it over; the bound only guards against a mark that never comes.
    std::string read_output() {
        std::string bytes = std::exchange(after_mark_, {});
        if (::write(slave, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) {
            ADD_FAILURE() << "the output mark could not be written";
            return bytes;
        }
        for (;;) {
            const auto at = bytes.find(mark);
            if (at != std::string::npos) {
                after_mark_ = bytes.substr(at + mark.size());
                return bytes.erase(at);
            }
            pollfd entry{master, POLLIN, 0};
            if (::poll(&entry, 1, wait_bound_ms) <= 0) {
                ADD_FAILURE() << "the output mark did not come through within " << wait_bound_ms
                              << " ms";
                return bytes;
            }
            char buffer[256];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) return bytes;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    /// The earlier form, which waited up to a time for the first byte: the mark makes that wait
    /// unneeded, so the time is not used.
    std::string read_output(int /*first_byte_wait_ms*/) { return read_output(); }
    /// Bytes the terminal sends to the program (keys, replies).
    void type(std::string_view bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    /// Types `bytes` and waits until the program side can read all of them: the kernel hands
    /// them over on its own time, and a reader with a time limit must find them there. For the
    /// program side in raw mode, with nobody reading meanwhile.
    void type_delivered(std::string_view bytes) const {
        const std::size_t before = unread();
        type(bytes);
        const auto give_up =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_bound_ms);
        while (unread() < before + bytes.size()) {
            if (std::chrono::steady_clock::now() > give_up) {
                ADD_FAILURE() << "typed bytes did not arrive";
                return;
            }
            // The hand-over makes no event to wait on: look again at short intervals.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    /// Bytes the program side can read now.
    std::size_t unread() const {
        int count = 0;
        return ::ioctl(slave, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
    }
    /// Waits up to `wait_ms` until the program side has input to read, without reading it.
    bool input_arrived(int wait_ms = wait_bound_ms) const {
        pollfd entry{slave, POLLIN, 0};
        return ::poll(&entry, 1, wait_ms) == 1;
    }
    /// Closes the terminal side: the program side sees a hang-up.
    void hang_up() {
        if (master >= 0) ::close(master);
        master = -1;
    }

    /// The bound on every wait: a guard against output that never comes, not its expected time.
    static constexpr int wait_bound_ms = 30000;

    int master = -1;
    int slave = -1;

private:
    /// An application program command that no code under test writes, of capitals and
    /// punctuation only, so that no output setting of the terminal changes it.
    static constexpr std::string_view mark = "\x1b_PTY-TEST-MARK\x1b\\";
    std::string after_mark_;
};

}  // namespace zentu::host_test
