#pragma once
/// Steps of a dialogue on the test terminal: waiting for a text at its place, typing keys.

#include <string>
#include <string_view>
#include <vector>

#include "pty_vterm.hpp"

namespace zentu::e2e {

/// The `length` cells of `row` from `column` on, as text.
std::string text_at(const PtyScreen& terminal, int row, int column, std::size_t length);

/// Waits until `text` stands at (`row`, `column`) and, when given, the cursor at `cursor`.
bool wait_for_text_at(PtyScreen& terminal, int row, int column, std::string_view text,
                      Position cursor = {0, 0}, int timeout_ms = wait_bound_ms);

/// A lone Esc key: the byte 27 with nothing after it within the time that tells Esc from the
/// start of a key sequence.
inline const std::string esc_key = "\x1b";

/// Types `keys` one chunk after the other; a chunk that is `esc_key` is typed once the program
/// has taken the keys before it, and the next chunk once the program has taken the Esc alone.
void type(PtyScreen& terminal, const std::vector<std::string>& keys);

/// How many times the program sent `sequence` to the terminal.
std::size_t times_sent(const PtyScreen& terminal, std::string_view sequence);

/// xterm's Alt and Meta modes, saved before the program sets them and put back as saved.
inline constexpr std::string_view alt_modes_saved = "\x1b[?1036;1039s\x1b[?1036h\x1b[?1039h";
inline constexpr std::string_view alt_modes_put_back = "\x1b[?1036;1039r";
/// Keypad transmit as the description of TERM (xterm-256color) gives it: smkx and rmkx.
inline constexpr std::string_view keypad_transmit = "\x1b[?1h\x1b=";
inline constexpr std::string_view keypad_local = "\x1b[?1l\x1b>";

/// What the program left of its own on the terminal, empty when it gave the terminal back:
/// `before`'s settings, the cursor visible, as many kitty flag pops as pushes, the Alt modes put
/// back after they were last saved, as often as they were saved, keypad transmit turned off after
/// it was last turned on, as often as on, and autowrap, the scroll region and the cursor shape
/// put back after they were last set.
std::string terminal_left_changed(const PtyScreen& terminal, const termios& before);

}  // namespace zentu::e2e
