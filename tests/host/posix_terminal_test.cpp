#include "host/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace zentu::host {
namespace {

/// What every restore sends: the scroll region reset inside a cursor save and restore, so that
/// the cursor stays where the program left it.
constexpr const char* put_back = "\0337\x1b[r\0338\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h";

/// A pseudo-terminal: the program side is `slave`, the test plays the terminal on `master`.
class Pty {
public:
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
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

    int master = -1;
    int slave = -1;
};

termios modes_of(int fd) {
    termios modes{};
    ::tcgetattr(fd, &modes);
    return modes;
}

TEST(PosixTerminal, RawModeAndItsRestore) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const termios before = modes_of(pty.slave);
    {
        PosixTerminal terminal(pty.slave, pty.slave);
        ASSERT_TRUE(terminal.enter_raw());
        EXPECT_EQ(pty.read_output(), "\x1b[?7l");
        const termios raw = modes_of(pty.slave);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
        EXPECT_EQ(raw.c_oflag & OPOST, 0u);
        EXPECT_EQ(raw.c_cc[VMIN], 0);

        // Output goes out exactly: no LF to CR LF translation.
        terminal.write("a\nb");
        EXPECT_EQ(pty.read_output(), "a\nb");

        terminal.restore();
        EXPECT_EQ(pty.read_output(), put_back);
        const termios after = modes_of(pty.slave);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);

        terminal.restore();
        terminal.restore_from_signal();
        EXPECT_EQ(pty.read_output(50), "");

        // Raw again (after a stop and continue) and given back by the signal variant.
        ASSERT_TRUE(terminal.enter_raw());
        EXPECT_EQ(pty.read_output(), "\x1b[?7l");
        terminal.restore_from_signal();
        EXPECT_EQ(pty.read_output(), put_back);
        EXPECT_EQ(modes_of(pty.slave).c_lflag, before.c_lflag);

        ASSERT_TRUE(terminal.enter_raw());
        pty.read_output();
    }
    // The destructor gives the terminal back too.
    EXPECT_EQ(pty.read_output(), put_back);
    EXPECT_EQ(modes_of(pty.slave).c_lflag, before.c_lflag);
}

TEST(PosixTerminal, CursorQuerySeparatesRepliesFromKeys) {
    struct Row {
        std::string_view what;
        std::string_view terminal_sends;
        std::optional<TerminalPosition> cursor;
        std::string_view keys;
    };
    const std::vector<Row> rows = {
        {"plain", "\x1b[12;34R\x1b[?62;22c", TerminalPosition{12, 34}, ""},
        {"keys around", "a\x1b[25;1R\x1b[?1;2cb", TerminalPosition{25, 1}, "ab"},
        // Shift-F3 typed before the reply looks like a report; the last one before DA1 counts.
        {"report-like key", "\x1b[1;2Rx\x1b[7;8R\x1b[?6c", TerminalPosition{7, 8}, "\x1b[1;2Rx"},
        {"arrow key", "\x1b[A\x1b[3;4R\x1b[?6c", TerminalPosition{3, 4}, "\x1b[A"},
        {"no report", "\x1b[?1;0c", std::nullopt, ""},
        {"report only", "\x1b[2;2R", TerminalPosition{2, 2}, ""},
        {"no answer", "q", std::nullopt, "q"},
    };
    for (const Row& row : rows) {
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        PosixTerminal terminal(pty.slave, pty.slave);
        ASSERT_TRUE(terminal.enter_raw());
        pty.read_output();
        pty.type(row.terminal_sends);
        EXPECT_EQ(terminal.query_cursor(), row.cursor) << row.what;
        EXPECT_EQ(pty.read_output(), "\x1b[6n\x1b[c") << row.what;
        EXPECT_EQ(terminal.take_pending_input(), row.keys) << row.what;
        EXPECT_EQ(terminal.take_pending_input(), "") << row.what;
    }
}

TEST(PosixTerminal, NoCursorQueryOutsideRawMode) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    PosixTerminal terminal(pty.slave, pty.slave);
    EXPECT_EQ(terminal.query_cursor(), std::nullopt);
    EXPECT_EQ(pty.read_output(50), "");
}

TEST(PosixTerminal, SizeWithFallbackForZeros) {
    struct Row {
        unsigned short rows, columns;
        TerminalSize expected;
    };
    const std::vector<Row> rows = {
        {24, 80, {24, 80}},  {50, 132, {50, 132}}, {0, 0, {25, 80}},
        {0, 100, {25, 100}}, {30, 0, {30, 80}},
    };
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    PosixTerminal terminal(pty.slave, pty.slave);
    for (const Row& row : rows) {
        winsize window{};
        window.ws_row = row.rows;
        window.ws_col = row.columns;
        ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &window), 0);
        EXPECT_EQ(terminal.size(), row.expected) << row.rows << "x" << row.columns;
    }
    PosixTerminal not_a_tty(-1, -1);
    EXPECT_EQ(not_a_tty.size(), (TerminalSize{25, 80}));
}

TEST(PosixTerminal, WindowChangeAndRequestsWakeAndAskForARedraw) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    PosixTerminal terminal(pty.slave, pty.slave);
    terminal.take_redraw_request();
    EXPECT_FALSE(terminal.take_redraw_request());

    const auto readable = [&terminal] {
        pollfd entry{terminal.wake_fd(), POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    };
    for (const bool by_signal : {true, false}) {
        if (by_signal)
            std::raise(SIGWINCH);
        else
            terminal.request_redraw();
        EXPECT_TRUE(readable()) << by_signal;
        EXPECT_TRUE(terminal.take_redraw_request()) << by_signal;
        EXPECT_FALSE(readable()) << by_signal;
        EXPECT_FALSE(terminal.take_redraw_request()) << by_signal;
    }
}

}  // namespace
}  // namespace zentu::host
