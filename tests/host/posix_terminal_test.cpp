#include "host/keyboard/posix_terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "allocation_count.hpp"
#include "host/system/signals.hpp"
#include "pty.hpp"

namespace zentu::host {
namespace {

using host_test::Pty;

/// What taking the terminal sends: autowrap off, and xterm's Alt and Meta modes saved (XTSAVE)
/// and set, so that Alt arrives as an ESC before the key.
constexpr const char* take = "\x1b[?7l\x1b[?1036;1039s\x1b[?1036h\x1b[?1039h";
/// What every restore sends: the scroll region reset inside a cursor save and restore, so that
/// the cursor stays where the program left it, and the Alt and Meta modes put back (XTRESTORE).
constexpr const char* put_back = "\0337\x1b[r\0338\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1036;1039r";

termios modes_of(int fd) {
    termios modes{};
    ::tcgetattr(fd, &modes);
    return modes;
}

/// What the tty holds for its next reader (the shell), read in raw mode.
std::string left_unread(const Pty& pty) {
    termios raw = modes_of(pty.slave);
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(pty.slave, TCSANOW, &raw);
    std::string left;
    std::array<char, 256> bytes{};
    for (ssize_t got; (got = ::read(pty.slave, bytes.data(), bytes.size())) > 0;)
        left.append(bytes.data(), static_cast<std::size_t>(got));
    return left;
}

TEST(PosixTerminal, RawModeAndItsRestore) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const termios before = modes_of(pty.slave);
    {
        PosixTerminal terminal(pty.slave, pty.slave);
        ASSERT_TRUE(terminal.enter_raw());
        EXPECT_EQ(pty.read_output(), take);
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
        EXPECT_EQ(pty.read_output(), "");

        // Raw again (after a stop and continue) and given back by the signal variant.
        ASSERT_TRUE(terminal.enter_raw());
        EXPECT_EQ(pty.read_output(), take);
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

TEST(PosixTerminal, KeypadTransmitNeedsBothStringsThatFit) {
    struct Row {
        std::string_view what;
        std::string on;
        std::string off;
        bool sent;
    };
    const std::vector<Row> rows = {
        {"both", "\x1b=", "\x1b>", true},
        {"none", "", "", false},
        {"no way back", "\x1b=", "", false},
        {"only the way back", "", "\x1b>", false},
        {"the longest that fits", std::string(PosixTerminal::max_keypad_bytes, 'x'), "\x1b>", true},
        {"too long", std::string(PosixTerminal::max_keypad_bytes + 1, 'x'), "\x1b>", false},
    };
    for (const Row& row : rows) {
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        PosixTerminal terminal(pty.slave, pty.slave);
        terminal.set_keypad_transmit(row.on, row.off);
        ASSERT_TRUE(terminal.enter_raw());
        EXPECT_EQ(pty.read_output(), std::string(take) + (row.sent ? row.on : "")) << row.what;
        terminal.restore();
        EXPECT_EQ(pty.read_output(), (row.sent ? row.off : "") + put_back) << row.what;
    }
}

/// The first query: the cursor report, the kitty keyboard flags and xterm's modifyOtherKeys
/// level, ended by DA1.
constexpr std::string_view first_queries = "\x1b[6n\x1b[?u\x1b[?4m\x1b[c";
constexpr std::string_view kitty_push = "\x1b[>27u";
constexpr std::string_view kitty_pop = "\x1b[<u";
/// What a restore sends after a pop of the kitty flags: the put-back, then the device attributes
/// query, whose answer ends the key releases encoded before the pop.
const std::string given_back_after_pop = std::string(kitty_pop) + put_back + "\x1b[c";

TEST(PosixTerminal, CursorQuerySeparatesRepliesFromKeys) {
    struct Row {
        std::string_view what;
        std::string_view terminal_sends;
        std::optional<TerminalPosition> cursor;
        std::string_view keys;
        bool kitty = false;
        int modify_other_keys = 0;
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
        {"kitty flags", "\x1b[4;5R\x1b[?0u\x1b[?62c", TerminalPosition{4, 5}, "", true},
        {"kitty among keys", "a\x1b[?1ub\x1b[9;9Rc\x1b[?6cd", TerminalPosition{9, 9}, "abcd", true},
        // A kitty key (Shift-a) is not a flags reply.
        {"kitty key", "\x1b[97;2u\x1b[1;1R\x1b[?6c", TerminalPosition{1, 1}, "\x1b[97;2u"},
        {"kitty flags after DA1", "\x1b[1;1R\x1b[?6c\x1b[?0u", TerminalPosition{1, 1}, "\x1b[?0u"},
        // A sequence cut off by an ESC is a key's garbage, and hides no reply after it.
        {"cut sequence", "\x1b[5\x1b[3;4R\x1b[?6c", TerminalPosition{3, 4}, "\x1b[5"},
        {"modifyOtherKeys 2", "\x1b[4;5R\x1b[>4;2m\x1b[?62c", TerminalPosition{4, 5}, "", false, 2},
        {"modifyOtherKeys among keys", "a\x1b[4;5Rb\x1b[>4;1mc\x1b[?62c", TerminalPosition{4, 5},
         "abc", false, 1},
        {"all replies", "\x1b[4;5R\x1b[?1u\x1b[>4;2m\x1b[?62c", TerminalPosition{4, 5}, "", true,
         2},
        // The level of another key modifier resource is no answer.
        {"other resource", "\x1b[>1;2m\x1b[?62c", std::nullopt, "\x1b[>1;2m"},
    };
    for (const Row& row : rows) {
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        PosixTerminal terminal(pty.slave, pty.slave);
        ASSERT_TRUE(terminal.enter_raw());
        pty.read_output();
        pty.type_delivered(row.terminal_sends);
        EXPECT_EQ(terminal.query_cursor(), row.cursor) << row.what;
        EXPECT_EQ(pty.read_output(),
                  std::string(first_queries) + std::string(row.kitty ? kitty_push : ""))
            << row.what;
        EXPECT_EQ(terminal.kitty_keyboard(), row.kitty) << row.what;
        EXPECT_EQ(terminal.modify_other_keys(), row.modify_other_keys) << row.what;
        EXPECT_EQ(terminal.take_pending_input(), row.keys) << row.what;
        EXPECT_EQ(terminal.take_pending_input(), "") << row.what;
    }
}

TEST(PosixTerminal, KittyFlagsArePushedInRawModeAndPoppedFirstOnRestore) {
    struct Row {
        std::string_view what;
        std::string_view terminal_sends;
        bool kitty;
    };
    const std::vector<Row> rows = {
        {"kitty terminal", "\x1b[3;1R\x1b[?0u\x1b[?62;22c", true},
        {"other terminal", "\x1b[3;1R\x1b[?62;22c", false},
    };
    for (const Row& row : rows) {
        const std::string push(row.kitty ? kitty_push : "");
        const std::string given_back = row.kitty ? given_back_after_pop : put_back;
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        {
            PosixTerminal terminal(pty.slave, pty.slave);
            ASSERT_TRUE(terminal.enter_raw());
            pty.read_output();
            pty.type_delivered(row.terminal_sends);
            terminal.query_cursor();
            EXPECT_EQ(pty.read_output(), std::string(first_queries) + push) << row.what;

            terminal.restore();
            EXPECT_EQ(pty.read_output(), given_back) << row.what;
            terminal.restore();
            EXPECT_EQ(pty.read_output(), "") << row.what;

            // Raw again after a stop and continue: pushed again, and the kitty query is not
            // asked twice.
            ASSERT_TRUE(terminal.enter_raw());
            EXPECT_EQ(pty.read_output(), take + push) << row.what;
            pty.type_delivered("\x1b[5;1R\x1b[?62;22c");
            EXPECT_EQ(terminal.query_cursor(), (TerminalPosition{5, 1})) << row.what;
            EXPECT_EQ(pty.read_output(), "\x1b[6n\x1b[c") << row.what;

            terminal.restore_from_signal();
            EXPECT_EQ(pty.read_output(), given_back) << row.what;

            ASSERT_TRUE(terminal.enter_raw());
            pty.read_output();
        }
        // The destructor pops too.
        EXPECT_EQ(pty.read_output(), given_back) << row.what;
    }
}

TEST(PosixTerminal, KeyReleasesEncodedBeforeThePopNeverReachTheShell) {
    // Releases of Enter and a Shift key that the terminal encoded before it read the pop, the
    // device attributes reply that it sends after reading the pop's CSI c, then what the user
    // types for the shell.
    const std::string releases = "\x1b[13;1:3u\x1b[57441;1:3u";
    const std::string attributes_reply = "\x1b[?62;22c";
    const std::string for_the_shell = "ls\r";
    struct Row {
        std::string_view what;
        std::string_view terminal_sends;  ///< to the start's queries
        std::function<void(PosixTerminal&)> give_back;
        bool kitty;
    };
    const std::vector<Row> rows = {
        {"restore", "\x1b[3;1R\x1b[?0u\x1b[?62c", [](PosixTerminal& t) { t.restore(); }, true},
        {"stop signal", "\x1b[3;1R\x1b[?0u\x1b[?62c",
         [](PosixTerminal& t) { t.restore_from_signal(); }, true},
        {"no kitty flags", "\x1b[3;1R\x1b[?62c", [](PosixTerminal& t) { t.restore(); }, false},
    };
    for (const Row& row : rows) {
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        PosixTerminal terminal(pty.slave, pty.slave);
        ASSERT_TRUE(terminal.enter_raw());
        pty.type_delivered(row.terminal_sends);
        terminal.query_cursor();
        ASSERT_EQ(terminal.kitty_keyboard(), row.kitty) << row.what;
        pty.read_output();

        const std::string typed = releases + attributes_reply + for_the_shell;
        pty.type_delivered(typed);
        row.give_back(terminal);
        // Nothing pushed: nothing is asked and nothing typed is taken.
        EXPECT_EQ(pty.read_output(), row.kitty ? given_back_after_pop : put_back) << row.what;
        EXPECT_EQ(left_unread(pty), row.kitty ? for_the_shell : typed) << row.what;
    }
}

TEST(PosixTerminal, EraseByteIsTheSavedVerase) {
    for (const cc_t erase : {cc_t{0x08}, cc_t{0x7F}}) {
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        termios modes = modes_of(pty.slave);
        modes.c_cc[VERASE] = erase;
        ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &modes), 0);
        PosixTerminal terminal(pty.slave, pty.slave);
        EXPECT_EQ(terminal.erase_byte(), erase);
        ASSERT_TRUE(terminal.enter_raw());
        EXPECT_EQ(terminal.erase_byte(), erase);
    }
    PosixTerminal not_a_tty(-1, -1);
    EXPECT_EQ(not_a_tty.erase_byte(), 0x7F);
}

TEST(PosixTerminal, NoCursorQueryOutsideRawMode) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    PosixTerminal terminal(pty.slave, pty.slave);
    EXPECT_EQ(terminal.query_cursor(), std::nullopt);
    EXPECT_EQ(pty.read_output(), "");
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
    ASSERT_TRUE(install_signal_handlers(nullptr));
    PosixTerminal terminal(pty.slave, pty.slave);
    terminal.take_redraw_request();
    drain_wake_fd();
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
        EXPECT_FALSE(terminal.take_redraw_request()) << by_signal;
        // The wake is the waiter's to use up: taking the request leaves it.
        EXPECT_TRUE(readable()) << by_signal;
        drain_wake_fd();
        EXPECT_FALSE(readable()) << by_signal;
    }
    remove_signal_handlers();
}

/// The bytes a terminal receives on entering raw mode and on its restore.
struct Exchange {
    std::string entered;
    std::string restored;
};

TEST(PosixTerminal, TheStopSignalsRoadSendsWhatTheOrdinaryOneSendsAndAllocatesNothing) {
    struct Row {
        std::string_view what;
        std::string_view terminal_sends;
        Exchange expected;
        std::string_view keypad_transmit = "";
        std::string_view keypad_local = "";
    };
    const std::string push(kitty_push);
    const std::string keypad_transmit = "\x1b[?1h\x1b=";
    const std::string keypad_local = "\x1b[?1l\x1b>";
    const std::vector<Row> rows = {
        {"kitty terminal", "\x1b[3;1R\x1b[?0u\x1b[?62;22c", {take + push, given_back_after_pop}},
        {"other terminal", "\x1b[3;1R\x1b[?62;22c", {take, put_back}},
        {"keypad transmit",
         "\x1b[3;1R\x1b[?62;22c",
         {take + keypad_transmit, keypad_local + put_back},
         keypad_transmit,
         keypad_local},
        {"kitty terminal with keypad transmit",
         "\x1b[3;1R\x1b[?0u\x1b[?62;22c",
         {take + keypad_transmit + push, keypad_local + given_back_after_pop},
         keypad_transmit,
         keypad_local},
    };
    for (const Row& row : rows) {
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        const termios before = modes_of(pty.slave);
        PosixTerminal terminal(pty.slave, pty.slave);
        terminal.set_keypad_transmit(row.keypad_transmit, row.keypad_local);
        ASSERT_TRUE(terminal.enter_raw());
        pty.read_output();
        pty.type(row.terminal_sends);
        terminal.query_cursor();
        pty.read_output();
        const termios raw = modes_of(pty.slave);

        // The ordinary road.
        terminal.restore();
        const std::string restored = pty.read_output();
        ASSERT_TRUE(terminal.enter_raw());
        const std::string entered = pty.read_output();
        EXPECT_EQ(restored, row.expected.restored) << row.what;
        EXPECT_EQ(entered, row.expected.entered) << row.what;

        // The stop signal's road: the same bytes and modes, not one allocation.
        bool gave_back = false;
        std::size_t allocations = 0;
        {
            const host_test::CountedAllocations counted;
            gave_back = terminal.restore_from_signal();
            allocations = counted.count();
        }
        EXPECT_TRUE(gave_back) << row.what;
        EXPECT_EQ(allocations, 0u) << row.what;
        EXPECT_EQ(pty.read_output(), restored) << row.what;
        EXPECT_EQ(modes_of(pty.slave).c_lflag, before.c_lflag) << row.what;
        {
            const host_test::CountedAllocations counted;
            terminal.take_again_from_signal();
            allocations = counted.count();
        }
        EXPECT_EQ(allocations, 0u) << row.what;
        EXPECT_EQ(pty.read_output(), entered) << row.what;
        EXPECT_EQ(modes_of(pty.slave).c_lflag, raw.c_lflag) << row.what;

        // Once given back by the orderly end, a stop has nothing to give back, and so nothing
        // to take again when the program continues.
        terminal.restore();
        EXPECT_EQ(pty.read_output(), restored) << row.what;
        EXPECT_FALSE(terminal.restore_from_signal()) << row.what;
        EXPECT_EQ(pty.read_output(50), "") << row.what;
    }
}

}  // namespace
}  // namespace zentu::host
