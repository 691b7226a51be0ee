#pragma once
/// The keyboard as the BIOS keyboard services see it: the key events, the keyboard input that
/// gives them, and standard input as bytes when it is redirected.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/terminal/terminal.hpp"

namespace zentu::host {

/// A key as the PC keyboard services report it: character code 0 is an extended key named by
/// its scan code; {0, 0} is the break code (Ctrl-Break).
struct PcKey {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    friend constexpr bool operator==(const PcKey&, const PcKey&) = default;
};

/// What the key decoder gives: PC keys, presses without a code, and the terminal's replies.
struct KeyEvent {
    enum class Kind : std::uint8_t {
        key,                ///< `key` went down and goes into the type-ahead buffer
        bare_press,         ///< a key went down that gives the buffer nothing: Shift, Ctrl, Alt
                            ///< or a lock key alone (kitty protocol), a combination the PC gives
                            ///< no code for, a character without a code page 437 byte
        cursor_report,      ///< the reply to CSI 6n (or CSI ? 6n), in `position`
        device_attributes,  ///< the reply to DA1 (CSI c), which ends a batch of queries
        kitty_flags,        ///< the reply to CSI ? u, the flags in `flags`
        modify_other_keys,  ///< the reply to CSI ? 4 m (CSI > 4 ; level m), the level in `flags`
    };
    Kind kind = Kind::key;
    PcKey key{};
    TerminalPosition position{};
    int flags = 0;
    friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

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

/// Standard input read byte by byte when it is a file or a pipe. Reads ahead in blocks: EINTR is
/// retried and a descriptor that answers EAGAIN is waited on. The end of the input, or a read that
/// fails, is the end for good.
class FdByteInput final : public ByteInput {
public:
    /// Does not take ownership of `fd`.
    explicit FdByteInput(int fd) : fd_(fd) {}
    std::optional<std::uint8_t> read_byte() override;

private:
    static constexpr std::size_t buffer_size = 4096;

    int fd_;
    std::array<std::uint8_t, buffer_size> buffer_{};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace zentu::host
