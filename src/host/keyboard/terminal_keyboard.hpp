#pragma once
/// The keyboard of the real terminal: key bytes read from the input tty and decoded into PC keys.

#include <chrono>
#include <optional>
#include <span>
#include <string_view>

#include "host/keyboard/key_mapper.hpp"
#include "host/keyboard/keyboard_input.hpp"
#include "host/keyboard/posix_terminal.hpp"
#include "host/system/clock.hpp"

namespace zentu::host {

/// Reads the terminal's input tty (in raw mode) and its wake descriptor with poll(2). Every time
/// (the deadlines, the time limit of a lone ESC) is read from the clock given, and poll's timeout
/// is the clock's time left: with the host's monotonic clock the waits end on time; with a clock
/// a test sets, a wait ends when a look at the clock after a timeout finds the moment passed.
/// Replies to queries that arrive late are
/// never keys: a kitty keyboard answer still switches the protocol on, a modifyOtherKeys answer
/// still decides what the byte 8 is, the others are dropped. After a hang-up of the tty (end of
/// input or EIO) no more keys come: a wait then sleeps on the wake descriptor alone, until its
/// deadline or, without one, until a redraw request (the signal that ends the program on a hang-up
/// comes meanwhile).
class TerminalKeyboard final : public KeyboardInput {
public:
    /// Takes the terminal's pending input (keys typed during its queries) as the first keys.
    /// `described` are the key strings of the terminal's description (`KeyDecoder`).
    TerminalKeyboard(PosixTerminal& terminal, Clock& clock,
                     std::span<const DescribedKey> described = {});

    /// `deadline` is absolute, on the clock's `now()` time line; one already passed still
    /// takes a key that is waiting (a key poll). A wake of the terminal (a resize,
    /// `request_redraw`) ends the wait early and empty; the redraw request stays set for the
    /// display to take.
    std::optional<KeyEvent> wait_event(std::optional<std::chrono::nanoseconds> deadline) override;
    /// Flushes the tty's input queue and forgets every byte and key held.
    void discard_typed() override;

private:
    /// Reads what the tty has; true when bytes came. Notes a hang-up from the read or from
    /// `poll_events`.
    bool read_input(short poll_events);
    void feed(std::string_view bytes);
    /// The next press the decoder has, acting on the replies before it.
    std::optional<KeyEvent> next_press(bool timed_out);

    PosixTerminal& terminal_;
    Clock& clock_;
    KeyDecoder decoder_;
    /// When the bytes held resolve as they are (a lone ESC is Esc): the last read plus the
    /// time limit; empty once resolved until more bytes come.
    std::optional<std::chrono::nanoseconds> resolve_at_;
    bool input_ended_ = false;
};

}  // namespace zentu::host
