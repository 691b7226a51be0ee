#include "dialogue_steps.hpp"

namespace zentu::e2e {
namespace {

/// Well above the time limit by which the program tells Esc from a sequence.
constexpr int esc_pause_ms = 150;

}  // namespace

std::string text_at(const PtyScreen& terminal, int row, int column, std::size_t length) {
    const std::string line = terminal.row_text(row);
    const auto start = static_cast<std::size_t>(column - 1);
    if (start >= line.size()) return {};
    return line.substr(start, length);
}

bool wait_for_text_at(PtyScreen& terminal, int row, int column, std::string_view text,
                      Position cursor, int timeout_ms) {
    return terminal.wait_until(
        [&](const PtyScreen& screen) {
            if (text_at(screen, row, column, text.size()) != text) return false;
            return cursor.row == 0 || screen.cursor() == cursor;
        },
        timeout_ms);
}

void type(PtyScreen& terminal, const std::vector<std::string>& keys) {
    for (const auto& chunk : keys) {
        terminal.send_keys(chunk);
        if (chunk == esc_key) {
            // settle() returns only after a quiet period of this length, so at least that much
            // time has passed before the next byte.
            terminal.settle(esc_pause_ms);
        }
    }
}

}  // namespace zentu::e2e
