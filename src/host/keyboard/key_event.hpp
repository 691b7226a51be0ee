#pragma once
/// What the key decoder gives: PC keys, presses without a code, and the terminal's replies.

#include <cstdint>

#include "host/terminal/terminal.hpp"

namespace zentu::host {

/// A key as the PC keyboard services report it: character code 0 is an extended key named by
/// its scan code; {0, 0} is the break code (Ctrl-Break).
struct PcKey {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    friend constexpr bool operator==(const PcKey&, const PcKey&) = default;
};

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

}  // namespace zentu::host
