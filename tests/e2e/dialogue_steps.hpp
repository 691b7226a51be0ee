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

}  // namespace zentu::e2e
