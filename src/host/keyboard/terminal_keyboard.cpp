// The real terminal's keyboard: key bytes read and decoded into PC keys.

#include "host/keyboard/terminal_keyboard.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "host/system/clock.hpp"
#include "host/system/system_call.hpp"

namespace zentu::host {
namespace {

using std::chrono::nanoseconds;

constexpr nanoseconds escape_time_limit = std::chrono::milliseconds(escape_time_limit_ms);
/// What poll(2) reports for a tty that has hung up or gone.
constexpr short hang_up_events = POLLHUP | POLLERR | POLLNVAL;
constexpr std::size_t read_size = 1024;

bool is_press(const KeyEvent& event) {
    return event.kind == KeyEvent::Kind::key || event.kind == KeyEvent::Kind::bare_press;
}

/// poll(2)'s timeout until `until`, rounded up so that the wait never ends before it; -1: none.
int timeout_ms(std::optional<nanoseconds> until, nanoseconds time) {
    if (!until) return -1;
    if (*until <= time) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*until - time).count();
    return static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
}

/// Empties a non-blocking pipe.
void drain(int fd) {
    std::array<char, 64> bytes{};
    while (retry_interrupted(::read, fd, bytes.data(), bytes.size()) > 0) {
    }
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(PosixTerminal& terminal, Clock& clock,
                                   std::span<const DescribedKey> described)
    : terminal_(terminal),
      clock_(clock),
      decoder_(terminal.erase_byte(), described),
      input_ended_(terminal.input_fd() < 0) {
    if (terminal_.cursor_report_outstanding()) decoder_.expect_cursor_report();
    decoder_.set_modify_other_keys(terminal_.modify_other_keys());
    feed(terminal_.take_pending_input());
}

std::optional<KeyEvent> TerminalKeyboard::wait_event(std::optional<nanoseconds> deadline) {
    feed(terminal_.take_pending_input());
    for (;;) {
        if (auto press = next_press(false)) return press;
        if (!decoder_.wants_more()) resolve_at_.reset();

        const nanoseconds time = clock_.now();
        if (resolve_at_ && time >= *resolve_at_) {
            // No byte came within the time limit: what is held is all there is.
            resolve_at_.reset();
            if (auto press = next_press(true)) return press;
            continue;
        }
        // Past the deadline the tty is still looked at once, without waiting, for keys typed.
        const bool deadline_passed = deadline && time >= *deadline;
        std::optional<nanoseconds> wake_at = deadline;
        if (resolve_at_ && (!wake_at || *resolve_at_ < *wake_at)) wake_at = resolve_at_;
        std::array<pollfd, 2> entries{{
            {terminal_.wake_fd(), POLLIN, 0},
            {input_ended_ ? -1 : terminal_.input_fd(), POLLIN, 0},
        }};
        // Each run of the wait takes the time left until the same moment.
        const int ready = retry_interrupted([&] {
            return ::poll(entries.data(), entries.size(),
                          deadline_passed ? 0 : timeout_ms(wake_at, clock_.now()));
        });
        if (ready < 0) return std::nullopt;
        if ((entries[0].revents & POLLIN) != 0) {
            // The redraw request stays set: the display takes it when it draws again.
            drain(entries[0].fd);
            return std::nullopt;
        }
        if (entries[1].revents != 0 && read_input(entries[1].revents)) continue;
        if (deadline_passed) return std::nullopt;
    }
}

std::optional<KeyEvent> TerminalKeyboard::next_press(bool timed_out) {
    while (auto event = decoder_.next(timed_out)) {
        if (is_press(*event)) return event;
        // A reply that came after the start's queries stopped waiting is acted on where it
        // still can be; the decoder itself takes the modifyOtherKeys level.
        if (event->kind == KeyEvent::Kind::kitty_flags) terminal_.take_kitty_keyboard();
    }
    return std::nullopt;
}

void TerminalKeyboard::discard_typed() {
    if (!input_ended_) retry_interrupted(::tcflush, terminal_.input_fd(), TCIFLUSH);
    terminal_.take_pending_input();
    decoder_.clear();
    resolve_at_.reset();
}

bool TerminalKeyboard::read_input(short poll_events) {
    std::array<char, read_size> bytes{};
    const ssize_t got = retry_interrupted(::read, terminal_.input_fd(), bytes.data(), bytes.size());
    if (got > 0) {
        feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
        return true;
    }
    if (got < 0 && errno == EAGAIN) return false;
    // In raw mode a read finds nothing without a hang-up only when another reader was first.
    if (got < 0 || (poll_events & hang_up_events) != 0) input_ended_ = true;
    return false;
}

void TerminalKeyboard::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    decoder_.feed(bytes);
    resolve_at_ = clock_.now() + escape_time_limit;
}

}  // namespace zentu::host
