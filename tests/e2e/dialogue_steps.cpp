#include "dialogue_steps.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

namespace zentu::e2e {
namespace {

/// Well above the time limit by which the program tells Esc from a sequence: the pause after an
/// Esc where the system does not tell how the program waits.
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
    // The program reads nothing else while it edits a line: its bytes read count the keys.
    const std::uint64_t read_before = terminal.program_bytes_read();
    std::uint64_t typed = 0;
    for (const auto& chunk : keys) {
        if (chunk != esc_key) {
            terminal.send_keys(chunk);
            typed += chunk.size();
            continue;
        }
        if (!terminal.program_waits_without_time_limit()) {
            // settle() returns only after a quiet period of this length, so at least that much
            // time has passed before the next byte.
            terminal.send_keys(chunk);
            terminal.settle(esc_pause_ms);
            continue;
        }
        // The Esc goes alone: typed once the keys before it are taken, and followed only once the
        // program has taken it and waits again with no time limit, that is, holds no sequence.
        EXPECT_TRUE(terminal.wait_until_input_taken(read_before + typed))
            << "the keys before Esc were not taken; screen:\n"
            << terminal.dump();
        terminal.send_keys(chunk);
        typed += chunk.size();
        EXPECT_TRUE(terminal.wait_until_input_taken(read_before + typed))
            << "Esc was not taken; screen:\n"
            << terminal.dump();
    }
}

std::size_t times_sent(const PtyScreen& terminal, std::string_view sequence) {
    const std::string& output = terminal.output();
    std::size_t count = 0;
    for (auto at = output.find(sequence); at != std::string::npos;
         at = output.find(sequence, at + 1))
        ++count;
    return count;
}

std::string terminal_left_changed(const PtyScreen& terminal, const termios& before) {
    std::string changed;
    const auto note = [&](std::string_view what) {
        changed += changed.empty() ? "" : ", ";
        changed += what;
    };
    if (!same_settings(before, terminal.settings())) note("settings");
    if (!terminal.cursor_visible()) note("cursor hidden");
    if (terminal.kitty_pops() != terminal.kitty_pushes()) note("kitty flags pushed");
    const std::string& output = terminal.output();
    // Modes turned on and off in pairs: off as often as on, and last.
    struct Paired {
        const char* what;
        std::string_view on;
        std::string_view off;
    };
    const Paired pairs[] = {
        {"Alt modes not put back", alt_modes_saved, alt_modes_put_back},
        {"keypad transmit left on", keypad_transmit, keypad_local},
    };
    for (const auto& pair : pairs) {
        const auto on = output.rfind(pair.on);
        if (times_sent(terminal, pair.off) != times_sent(terminal, pair.on) ||
            (on != std::string::npos && output.rfind(pair.off) < on))
            note(pair.what);
    }
    // What the program sets besides, each undone after it was last set.
    struct Undone {
        const char* what;
        std::regex set;
        std::string_view undo;
    };
    const Undone settings[] = {
        {"autowrap off", std::regex("\x1b\\[\\?7l"), "\x1b[?7h"},
        {"scroll region set", std::regex("\x1b\\[[0-9]+;[0-9]+r"), "\x1b[r"},
        {"cursor shape set", std::regex("\x1b\\[[1-6] q"), "\x1b[0 q"},
    };
    for (const auto& setting : settings) {
        std::size_t last_set = std::string::npos;
        for (auto it = std::sregex_iterator(output.begin(), output.end(), setting.set);
             it != std::sregex_iterator(); ++it)
            last_set = static_cast<std::size_t>(it->position());
        const auto undone = output.rfind(setting.undo);
        if (last_set != std::string::npos && (undone == std::string::npos || undone < last_set))
            note(setting.what);
    }
    return changed;
}

}  // namespace zentu::e2e
