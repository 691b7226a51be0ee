#pragma once
/// What the terminal's description (terminfo) says about its keys: the keypad transmit strings
/// and the strings of the keys that differ between terminals.

#include <string>
#include <string_view>
#include <vector>

#include "host/keyboard/key_mapper.hpp"

namespace zentu::host {

struct TerminalDescription {
    /// smkx and rmkx, padding taken out; both empty unless the description gives both.
    std::string keypad_on;
    std::string keypad_off;
    /// Every capability of `described_key_capabilities` that the description gives.
    std::vector<DescribedKey> keys;
};

/// The description of the terminal `term`; empty when `term` is null, empty or "dumb" or when
/// no description of it is found. Only the description is read: nothing is written.
TerminalDescription read_terminal_description(const char* term);

/// `text` without terminfo padding (`$<5>`, `$<10/>`, `$<2*>`): delays that no terminal of
/// today needs and that a signal handler could not honour.
std::string without_padding(std::string_view text);

}  // namespace zentu::host
