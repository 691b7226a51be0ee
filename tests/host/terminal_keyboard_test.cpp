/*
 * Drives the keyboard through a pseudo-terminal: bytes typed at one end must come out of
 * `wait_event` as key presses. Bytes pass from the kernel through the terminal, which may read
 * some of them during its start queries, to the keyboard's decoder, which can hold an unfinished
 * sequence. Most tests use a rig that installs the signal handlers and enters raw mode before it
 * builds the keyboard. The wake and the redraw request come from signal handling that outlives a
 * rig, so each rig clears them first. Tests that poll without waiting must first be sure that the
 * typed bytes have arrived.
 */
#include "host/keyboard/terminal_keyboard.hpp"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/system/clock.hpp"
#include "host/system/signals.hpp"
#include "pty.hpp"
#include "support/manual_clock.hpp"

namespace zentu::host {

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace.
// `int{}` makes the bytes print as numbers and not as characters.
static void PrintTo(const KeyEvent& event, std::ostream* out) {
    *out << "event{kind " << static_cast<int>(event.kind) << ", key 0x" << std::hex
         << int{event.key.character} << ", 0x" << int{event.key.scan} << std::dec << "}";
}

namespace {

using namespace std::chrono_literals;
using host_test::Pty;
using std::chrono::nanoseconds;

constexpr nanoseconds wait_bound = std::chrono::milliseconds(Pty::wait_bound_ms);

KeyEvent key(std::uint8_t character, std::uint8_t scan) {
    return {KeyEvent::Kind::key, PcKey{character, scan}, {}, 0};
}
const KeyEvent bare{KeyEvent::Kind::bare_press, {}, {}, 0};
const KeyEvent esc_key = key(27, 0x01);
const KeyEvent up_key = key(0, 0x48);

MonotonicClock monotonic_clock;

nanoseconds now() {
    return monotonic_clock.now();
}

/// A pty in raw mode with its terminal and keyboard, the program's signal handlers in place.
struct Rig {
    // The order matters: output and wakes left from the setup are cleared before the keyboard
    // exists, so that a test sees only what it causes itself. The keyboard is an optional so that
    // it can be built last.
    explicit Rig(Clock& clock = monotonic_clock) : terminal(pty.slave, pty.slave) {
        EXPECT_TRUE(install_signal_handlers(nullptr));
        EXPECT_TRUE(terminal.enter_raw());
        pty.read_output();
        terminal.take_redraw_request();
        drain_wake_fd();
        keyboard.emplace(terminal, clock);
    }

    /// The next press, waiting for it up to a bound that only guards against a press that never
    /// comes.
    std::optional<KeyEvent> next() { return keyboard->wait_event(now() + wait_bound); }
    ~Rig() { remove_signal_handlers(); }

    // The pty comes before the terminal that uses its slave end, and the keyboard comes last;
    // destruction runs the other way round.
    Pty pty;
    PosixTerminal terminal;
    std::optional<TerminalKeyboard> keyboard;
};

TEST(TerminalKeyboard, TypedBytesComeOutAsPresses) {
    struct Row {
        std::string_view what;
        std::string_view typed;
        std::vector<KeyEvent> presses;
    };
    // In the kitty protocol 57441 is Left Shift and `:3` after the modifiers marks a release. The
    // last row strings together a cursor report, a kitty answer, a modifyOtherKeys answer and
    // device attributes; only the q after them is a press.
    const std::vector<Row> rows = {
        {"letter", "a", {key('a', 0x1E)}},
        {"letters", "ab", {key('a', 0x1E), key('b', 0x30)}},
        {"arrow at once", "\x1b[A", {up_key}},
        {"arrow then letter", "\x1b[Az", {up_key, key('z', 0x2C)}},
        {"kitty Left Shift down", "\x1b[57441;2u", {bare}},
        {"kitty Left Shift up is no press", "\x1b[57441;1:3ux", {key('x', 0x2D)}},
        {"late replies dropped", "\x1b[5;5R\x1b[?0u\x1b[>4;2m\x1b[?62cq", {key('q', 0x10)}},
    };
    for (const Row& row : rows) {
        Rig rig;
        rig.pty.type(row.typed);
        for (const KeyEvent& press : row.presses) EXPECT_EQ(rig.next(), press) << row.what;
        // A further 60 ms without an event shows that nothing beyond the expected presses was
        // made.
        EXPECT_EQ(rig.keyboard->wait_event(now() + 60ms), std::nullopt) << row.what;
    }
}

TEST(TerminalKeyboard, LoneEscapeIsEscAfterTheTimeLimit) {
    Rig rig;
    // Taken before the byte is sent, so a slow machine can only lengthen the measured time and
    // never break the lower bound.
    const nanoseconds typed_at = now();
    rig.pty.type("\x1b");
    EXPECT_EQ(rig.next(), esc_key);
    EXPECT_GE(now() - typed_at, std::chrono::milliseconds(escape_time_limit_ms));

    // Esc twice in separate bursts: two Esc presses, not Alt-Esc.
    for (int i = 0; i < 2; ++i) {
        // The second ESC is sent only after the first has come out as a press, so the two are
        // never together in the decoder.
        rig.pty.type("\x1b");
        EXPECT_EQ(rig.next(), esc_key) << i;
    }
}

TEST(TerminalKeyboard, TheEscTimeLimitRunsOnTheClockGiven) {
    fakes::ManualClock clock(1s);
    Rig rig(clock);
    rig.pty.type("\x1b");
    ASSERT_TRUE(rig.pty.input_arrived());
    // Key polls: the ESC is read and held for as long as the clock stands still, whatever the
    // real time, and resolves the moment the clock reaches the time limit.
    const nanoseconds limit = std::chrono::milliseconds(escape_time_limit_ms);
    // The deadline is the clock's present time, so the call looks for input without waiting for
    // more.
    EXPECT_EQ(rig.keyboard->wait_event(clock.now()), std::nullopt);
    // One nanosecond short of the limit the ESC is still held; exactly at the limit it is a press.
    clock.advance(limit - 1ns);
    EXPECT_EQ(rig.keyboard->wait_event(clock.now()), std::nullopt);
    clock.advance(1ns);
    EXPECT_EQ(rig.keyboard->wait_event(clock.now()), esc_key);
    EXPECT_EQ(clock.sleeps, 0);
}

TEST(TerminalKeyboard, DeadlineWithoutKeyEndsEmptyAndNotBefore) {
    Rig rig;
    // A deadline ahead, one that is just reached and one already past: none may block for ever or
    // invent a key.
    for (const auto wait : {nanoseconds(30ms), nanoseconds(0), nanoseconds(-5ms)}) {
        const nanoseconds deadline = now() + wait;
        EXPECT_EQ(rig.keyboard->wait_event(deadline), std::nullopt);
        EXPECT_GE(now(), deadline);
    }
}

TEST(TerminalKeyboard, DeadlinePassedStillTakesWaitingKeys) {
    Rig rig;
    rig.pty.type("k");
    // Without this the poll below could run before the byte reaches the slave end, and would find
    // nothing.
    ASSERT_TRUE(rig.pty.input_arrived());
    EXPECT_EQ(rig.keyboard->wait_event(now() - 1s), key('k', 0x25));
    EXPECT_EQ(rig.keyboard->wait_event(now()), std::nullopt);
}

TEST(TerminalKeyboard, WakeEndsAWaitWithoutDeadlineAndLeavesTheRedrawRequest) {
    Rig rig;
    // Both identities are taken here because inside the lambda they would name the resizer thread.
    const pthread_t waiter = ::pthread_self();
    const pid_t waiter_id = ::gettid();
    // The signal lands on the waiting thread itself, interrupting its poll, once it sleeps there.
    std::thread resizer([waiter, waiter_id] {
        // The kernel names here the function in which the thread sleeps. If that name never
        // contains "poll", the loop gives up at the bound and the signal is sent all the same.
        const std::string wait_channel = "/proc/self/task/" + std::to_string(waiter_id) + "/wchan";
        const auto give_up = std::chrono::steady_clock::now() + wait_bound;
        while (std::chrono::steady_clock::now() < give_up) {
            std::ifstream file(wait_channel);
            std::string channel;
            std::getline(file, channel);
            if (channel.find("poll") != std::string::npos) break;
            // Falling asleep makes no event: look again at short intervals.
            std::this_thread::sleep_for(1ms);
        }
        ::pthread_kill(waiter, SIGWINCH);
    });
    // There is no deadline and no key, so only the wake can end this wait.
    EXPECT_EQ(rig.keyboard->wait_event(std::nullopt), std::nullopt);
    resizer.join();
    // The wait reports the wake by returning empty but leaves the request for whoever draws.
    EXPECT_TRUE(rig.terminal.take_redraw_request());

    // The wake was used up: the next wait runs to its deadline and still takes keys.
    const nanoseconds deadline = now() + 30ms;
    EXPECT_EQ(rig.keyboard->wait_event(deadline), std::nullopt);
    EXPECT_GE(now(), deadline);

    rig.terminal.request_redraw();
    EXPECT_EQ(rig.keyboard->wait_event(now() + wait_bound), std::nullopt);
    EXPECT_TRUE(rig.terminal.take_redraw_request());
    rig.pty.type("w");
    EXPECT_EQ(rig.next(), key('w', 0x11));
}

TEST(TerminalKeyboard, DiscardTypedDropsHeldAndQueuedBytes) {
    Rig rig;
    // 'x' is taken and the ESC after it stays held in the decoder ...
    rig.pty.type("x\x1b");
    EXPECT_EQ(rig.next(), key('x', 0x2D));
    // ... and "ab" waits in the kernel.
    rig.pty.type("ab");
    ASSERT_TRUE(rig.pty.input_arrived());
    // Both places must be emptied: an ESC left in the decoder would join the "c" typed next, and a
    // queued "a" would come before it.
    rig.keyboard->discard_typed();
    rig.pty.type("c");
    EXPECT_EQ(rig.next(), key('c', 0x2E));
    EXPECT_EQ(rig.keyboard->wait_event(now() + 60ms), std::nullopt);
}

TEST(TerminalKeyboard, KeysTypedDuringTheCursorQueryComeFirst) {
    Rig rig;
    rig.pty.type_delivered("z\x1b[5;6R\x1b[?1c");
    // The query has to read past the z to reach the report, so the terminal must keep that byte
    // and hand it on.
    EXPECT_EQ(rig.terminal.query_cursor(), (TerminalPosition{5, 6}));
    TerminalKeyboard keyboard(rig.terminal, monotonic_clock);
    rig.pty.type("y");
    EXPECT_EQ(keyboard.wait_event(now() + wait_bound), key('z', 0x2C));
    EXPECT_EQ(keyboard.wait_event(now() + wait_bound), key('y', 0x15));
}

TEST(TerminalKeyboard, ACursorReportAfterTheQueryGaveUpIsNoKey) {
    Rig rig;
    // Nothing answers at the other end of the pty, so the query gives up and its report stays
    // outstanding.
    EXPECT_EQ(rig.terminal.query_cursor(), std::nullopt);
    ASSERT_TRUE(rig.terminal.cursor_report_outstanding());
    TerminalKeyboard keyboard(rig.terminal, monotonic_clock);
    // Row 1 column 5 has the shape of Ctrl-F3.
    rig.pty.type("\x1b[1;5Rm");
    // The outstanding report decides how ESC [ 1 ; 5 R is read: it is dropped, and the m is the
    // first press.
    EXPECT_EQ(keyboard.wait_event(now() + wait_bound), key('m', 0x32));
}

TEST(TerminalKeyboard, LateAnswersAreActedOnAndNeverTyped) {
    const KeyEvent ctrl_h = key(8, 0x23);
    const KeyEvent ctrl_backspace = key(127, 0x0E);
    struct Row {
        std::string_view what;
        std::string_view late;  ///< after the start's queries stopped waiting, before "\x08m"
        bool kitty;
        KeyEvent for_08;
    };
    // The byte 8 follows the modifyOtherKeys level, not kitty: only with level 2 is it
    // Ctrl-Backspace, otherwise Ctrl-H.
    const std::vector<Row> rows = {
        {"all answers late", "\x1b[5;5R\x1b[?0u\x1b[>4;2m\x1b[?62c", true, ctrl_backspace},
        {"kitty answer only", "\x1b[?0u", true, ctrl_h},
        {"modifyOtherKeys 2 only", "\x1b[>4;2m", false, ctrl_backspace},
        {"modifyOtherKeys 1", "\x1b[>4;1m\x1b[?62c", false, ctrl_h},
        {"nothing", "", false, ctrl_h},
    };
    for (const Row& row : rows) {
        Rig rig;
        EXPECT_EQ(rig.terminal.query_cursor(), std::nullopt) << row.what;
        // The queries for the cursor, kitty, modifyOtherKeys and device attributes, in this order.
        // Reading them here also leaves only later output for the last check.
        EXPECT_EQ(rig.pty.read_output(), "\x1b[6n\x1b[?u\x1b[?4m\x1b[c") << row.what;
        TerminalKeyboard keyboard(rig.terminal, monotonic_clock);
        rig.pty.type(std::string(row.late) + "\x08m");
        EXPECT_EQ(keyboard.wait_event(now() + wait_bound), row.for_08) << row.what;
        EXPECT_EQ(keyboard.wait_event(now() + wait_bound), key('m', 0x32)) << row.what;
        EXPECT_EQ(rig.terminal.kitty_keyboard(), row.kitty) << row.what;
        // Only a kitty answer makes the terminal send the sequence that switches that protocol on.
        // It is read after both presses, when the late answer has been handled.
        EXPECT_EQ(rig.pty.read_output(), row.kitty ? "\x1b[>27u" : "") << row.what;
    }
}

TEST(TerminalKeyboard, EraseByteDecidesWhichByteIsBackspace) {
    const KeyEvent backspace = key(8, 0x0E);
    const KeyEvent ctrl_backspace = key(127, 0x0E);
    // Where DEL is Backspace, the byte 8 is Ctrl-H, which the line editor takes as Backspace too.
    const KeyEvent ctrl_h = key(8, 0x23);
    struct Row {
        cc_t erase;
        KeyEvent for_08;
        KeyEvent for_7f;
    };
    const std::vector<Row> rows = {
        {0x7F, ctrl_h, backspace},
        {0x08, backspace, ctrl_backspace},
    };
    for (const Row& row : rows) {
        // No rig here: the erase character has to be set on the pty before the terminal is built
        // and enters raw mode.
        Pty pty;
        termios modes{};
        ASSERT_EQ(::tcgetattr(pty.slave, &modes), 0);
        modes.c_cc[VERASE] = row.erase;
        ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &modes), 0);
        PosixTerminal terminal(pty.slave, pty.slave);
        ASSERT_TRUE(terminal.enter_raw());
        TerminalKeyboard keyboard(terminal, monotonic_clock);
        pty.type("\x08\x7f");
        EXPECT_EQ(keyboard.wait_event(now() + wait_bound), row.for_08) << int{row.erase};
        EXPECT_EQ(keyboard.wait_event(now() + wait_bound), row.for_7f) << int{row.erase};
    }
}

TEST(TerminalKeyboard, HangUpEndsWaitsAtTheirDeadline) {
    Rig rig;
    rig.pty.hang_up();
    // The hang-up lasts, so a second wait must also run to its deadline and not return at once.
    for (int i = 0; i < 2; ++i) {
        const nanoseconds deadline = now() + 30ms;
        EXPECT_EQ(rig.keyboard->wait_event(deadline), std::nullopt) << i;
        EXPECT_GE(now(), deadline) << i;
    }
    rig.keyboard->discard_typed();
    // Without a deadline, a redraw request still ends the wait.
    rig.terminal.request_redraw();
    // The request is made before the wait starts, so its wake must stay pending until then;
    // otherwise this call would never return.
    EXPECT_EQ(rig.keyboard->wait_event(std::nullopt), std::nullopt);
    rig.terminal.take_redraw_request();
}

}  // namespace
}  // namespace zentu::host
