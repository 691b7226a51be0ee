// The line editor on arbitrary key sequences: the line input through the keyboard (keys one by
// one and typed together, with bare presses and redraws among them) keeps within 255 bytes, and
// the editor alone keeps the screen cursor on the byte at its cursor index after every key while
// its text stays clear of rows 1 and 25 (where stepping left stops at column 1).
//
// Input: the start row and column, then three bytes a key: how it comes (0: with the key before,
// 1: later, 2: a bare press, 3: a redraw; bit 2: the editor alone skips it), its character code
// and its scan code.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/keyboard_harness.hpp"
#include "errors/raise_error.hpp"

namespace {

using namespace zentu;
using namespace std::chrono_literals;

constexpr const char* prompt = "Enter NEW file name (the one which will have form feeds): ";

void check_line_input(const std::uint8_t* keys, std::size_t count, int row, int column) {
    console::KeyboardHarness h(console::start_at(row, column));
    std::chrono::nanoseconds at = 1ms;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* key = keys + 3 * i;
        switch (key[0] & 3) {
            case 0:
                break;
            case 1:
                at += 60ms;
                break;
            case 2:
                h.keys.bare_press_at(at);
                continue;
            case 3:
                h.keys.redraw_at(at);
                continue;
        }
        h.keys.press_at(at, host::PcKey{key[1], key[2]});
    }
    h.keys.press_at(at + 60ms, host::PcKey{13, 28});
    try {
        const std::string text = h.keyboard.line_input(prompt);
        if (text.size() > console::LineEditor::max_length) std::abort();
    } catch (const RunTimeError& failure) {
        if (failure.code() != error::break_key) std::abort();
    }
}

void check_editor(const std::uint8_t* keys, std::size_t count, int row, int column) {
    console::EditorHarness h(row, column, prompt);
    // The prompt and 255 bytes take at most four rows.
    const bool clear_of_edges = row >= 2 && row <= host::screen_rows - 4;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* key = keys + 3 * i;
        if ((key[0] & 4) != 0) continue;
        const console::EditOutcome outcome = h.editor.press(host::PcKey{key[1], key[2]});
        if (outcome != console::EditOutcome::editing) return;
        const std::string& text = h.editor.text();
        const std::size_t index = h.editor.cursor_index();
        if (text.size() > console::LineEditor::max_length || index > text.size()) std::abort();
        if (clear_of_edges && index < text.size()) {
            const console::Position at = h.screen.cursor();
            const auto& cell = h.screen.screen.memory().at(at.row, at.column);
            if (!cell.known || cell.byte != static_cast<std::uint8_t>(text[index])) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int row = 1 + data[0] % host::screen_rows;
    const int column = 1 + data[1] % host::screen_columns;
    const std::size_t count = (size - 2) / 3;
    check_line_input(data + 2, count, row, column);
    check_editor(data + 2, count, row, column);
    return 0;
}
