#pragma once
/// The keyboard as the BIOS keyboard services see it, and standard input when it is redirected.

#include <chrono>
#include <cstdint>
#include <optional>

#include "host/keyboard/key_decoder.hpp"

namespace zentu::host {

/// The keyboard's key events as the terminal sends them, read through the key decoder: the wait
/// for the next key (or a deadline, or a redraw) and the discard of what was typed ahead.
class KeyboardInput {
public:
    virtual ~KeyboardInput() = default;
    /// Waits (sleeping, never spinning) until a key goes down (a `key` or `bare_press` event) or
    /// the clock passes `deadline`; without a deadline it waits for a key. Empty on the deadline,
    /// and also early when the screen needs drawing again (a resize, the terminal given back):
    /// the caller then redraws and waits again with the same deadline.
    virtual std::optional<KeyEvent> wait_event(
        std::optional<std::chrono::nanoseconds> deadline) = 0;
    /// Drops every key typed and not yet read, also what the kernel holds.
    virtual void discard_typed() = 0;
};

/// Standard input when it is a file or a pipe.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    /// The next byte, waiting for it; empty at the end of the input, and also when a signal asks
    /// the program to end (`termination_signal`), so that the caller can act on it.
    virtual std::optional<std::uint8_t> read_byte() = 0;
};

}  // namespace zentu::host
