// The line input's editor: the edit keys acting on the edit line and its echo.

#include "console/line_editor.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "host/screen/video_memory.hpp"

namespace zentu::console {
namespace {

enum class Action : std::uint8_t {
    type,               ///< the character code goes into the text
    enter,              ///< ends the input
    backspace,          ///< deletes left of the cursor (under it at index 0)
    del,                ///< deletes under the cursor
    left,               ///< one byte left
    right,              ///< one byte right; types a space at the end
    home,               ///< to index 0
    end,                ///< to the end of the text
    word_left,          ///< to the start of the previous word
    word_right,         ///< to the start of the next word
    erase_all,          ///< the text becomes empty
    erase_to_end,       ///< erases from the cursor to the end
    tab,                ///< spaces up to the next multiple of 8
    switch_insert,      ///< insert mode on or off
    switch_key_labels,  ///< the key label line on or off (shown by the next clear)
    beep,               ///< a beep, nothing else
    break_key,          ///< the break report
    nothing,
};

/// Whether a key switches insert mode off before it acts.
enum class Insert : std::uint8_t { kept, off };

struct ControlRow {
    std::uint8_t code;
    Action action;
    Insert insert;
};

/// The keys that give the character codes 0 to 31: Ctrl with a letter and the keys that send the
/// same code (Enter 13, Backspace 8, Tab 9, Esc 27, Ctrl-Enter 10).
// clang-format off
constexpr std::array<ControlRow, 32> control_rows{{
    {0,  Action::nothing,           Insert::kept},  // never a character key: 0 is extended
    {1,  Action::type,              Insert::kept},  // Ctrl-A
    {2,  Action::word_left,         Insert::off},   // Ctrl-B
    {3,  Action::break_key,         Insert::off},   // Ctrl-C
    {4,  Action::type,              Insert::kept},  // Ctrl-D
    {5,  Action::erase_to_end,      Insert::off},   // Ctrl-E
    {6,  Action::word_right,        Insert::off},   // Ctrl-F
    {7,  Action::beep,              Insert::kept},  // Ctrl-G
    {8,  Action::backspace,         Insert::kept},  // Backspace, Ctrl-H
    {9,  Action::tab,               Insert::kept},  // Tab, Ctrl-I
    {10, Action::nothing,           Insert::off},   // Ctrl-J, Ctrl-Enter
    {11, Action::home,              Insert::off},   // Ctrl-K
    {12, Action::beep,              Insert::kept},  // Ctrl-L
    {13, Action::enter,             Insert::off},   // Enter, Ctrl-M
    {14, Action::end,               Insert::off},   // Ctrl-N
    {15, Action::type,              Insert::kept},  // Ctrl-O
    {16, Action::type,              Insert::kept},  // Ctrl-P
    {17, Action::type,              Insert::kept},  // Ctrl-Q
    {18, Action::switch_insert,     Insert::kept},  // Ctrl-R
    {19, Action::type,              Insert::kept},  // Ctrl-S
    {20, Action::switch_key_labels, Insert::kept},  // Ctrl-T
    {21, Action::erase_all,         Insert::off},   // Ctrl-U
    {22, Action::type,              Insert::kept},  // Ctrl-V
    {23, Action::type,              Insert::kept},  // Ctrl-W
    {24, Action::type,              Insert::kept},  // Ctrl-X
    {25, Action::type,              Insert::kept},  // Ctrl-Y
    {26, Action::type,              Insert::kept},  // Ctrl-Z
    {27, Action::erase_all,         Insert::off},   // Esc, Ctrl-[
    {28, Action::right,             Insert::off},   // Ctrl-backslash
    {29, Action::left,              Insert::off},   // Ctrl-]
    {30, Action::beep,              Insert::kept},  // Ctrl-^
    {31, Action::beep,              Insert::kept},  // Ctrl-_
}};
// clang-format on

constexpr bool control_rows_in_code_order() {
    for (std::size_t code = 0; code < control_rows.size(); ++code)
        if (control_rows[code].code != code) return false;
    return true;
}
static_assert(control_rows_in_code_order(), "one row per control code, in code order");

struct ExtendedRow {
    std::uint8_t first_scan;
    std::uint8_t last_scan;
    Action action;
    Insert insert;
};

/// The extended keys (character code 0) by scan code; any scan code not listed does nothing.
// clang-format off
constexpr std::array extended_rows{
    ExtendedRow{0,   0,   Action::break_key,    Insert::off},   // the break code, Ctrl-Break
    ExtendedRow{71,  71,  Action::home,         Insert::off},   // Home
    ExtendedRow{72,  72,  Action::beep,         Insert::kept},  // Up
    ExtendedRow{73,  73,  Action::beep,         Insert::kept},  // PgUp
    ExtendedRow{75,  75,  Action::left,         Insert::off},   // Left
    ExtendedRow{77,  77,  Action::right,        Insert::off},   // Right
    ExtendedRow{79,  79,  Action::end,          Insert::off},   // End
    ExtendedRow{80,  80,  Action::beep,         Insert::kept},  // Down
    ExtendedRow{81,  81,  Action::beep,         Insert::kept},  // PgDn
    ExtendedRow{82,  82,  Action::switch_insert, Insert::kept}, // Ins
    ExtendedRow{83,  83,  Action::del,          Insert::kept},  // Del
    ExtendedRow{115, 115, Action::word_left,    Insert::off},   // Ctrl-Left
    ExtendedRow{116, 116, Action::word_right,   Insert::off},   // Ctrl-Right
    ExtendedRow{117, 117, Action::erase_to_end, Insert::off},   // Ctrl-End
    ExtendedRow{118, 118, Action::beep,         Insert::kept},  // Ctrl-PgDn
    ExtendedRow{119, 119, Action::beep,         Insert::kept},  // Ctrl-Home
    ExtendedRow{132, 132, Action::beep,         Insert::kept},  // Ctrl-PgUp
    ExtendedRow{15,  15,  Action::beep,         Insert::kept},  // Shift-Tab
    ExtendedRow{114, 114, Action::beep,         Insert::kept},  // Ctrl-PrtSc
    ExtendedRow{120, 131, Action::beep,         Insert::kept},  // Alt-1 to Alt-0, Alt--, Alt-=
    ExtendedRow{84,  113, Action::beep,         Insert::kept},  // Shift-, Ctrl-, Alt-F1 to F10
    ExtendedRow{3,   3,   Action::beep,         Insert::kept},  // Ctrl-2
    ExtendedRow{16,  25,  Action::beep,         Insert::kept},  // Alt-Q to Alt-P
    ExtendedRow{30,  38,  Action::beep,         Insert::kept},  // Alt-A to Alt-L
    ExtendedRow{44,  50,  Action::beep,         Insert::kept},  // Alt-Z to Alt-M
    ExtendedRow{135, 140, Action::beep,         Insert::kept},  // Shift-, Ctrl-, Alt-F11, F12
    ExtendedRow{59,  68,  Action::nothing,      Insert::kept},  // F1 to F10
    ExtendedRow{133, 134, Action::nothing,      Insert::kept},  // F11, F12
};
// clang-format on

struct KeyMeaning {
    Action action;
    Insert insert;
};

KeyMeaning meaning_of(host::PcKey key) {
    if (key.character >= control_rows.size()) return {Action::type, Insert::kept};
    if (key.character != 0) {
        const ControlRow& row = control_rows[key.character];
        return {row.action, row.insert};
    }
    for (const ExtendedRow& row : extended_rows)
        if (key.scan >= row.first_scan && key.scan <= row.last_scan)
            return {row.action, row.insert};
    return {Action::nothing, Insert::kept};
}

/// The bytes of a word for the word moves: only the ASCII letters and digits.
bool is_word_byte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr std::size_t tab_width = 8;
constexpr int last_column = host::screen_columns;

}  // namespace

LineEditor::LineEditor(Screen& screen, bool echo) : screen_(screen), echo_(echo) {
    // A prompt that ended in column 80 leaves the pending wrap: typing starts on the next row.
    place_screen_cursor();
}

bool LineEditor::is_typing_key(host::PcKey key) {
    return key.character != 0 && meaning_of(key).action == Action::type;
}

EditOutcome LineEditor::press(host::PcKey key) {
    const KeyMeaning meaning = meaning_of(key);
    if (meaning.insert == Insert::off) insert_ = false;
    const std::size_t length = text_.size();
    switch (meaning.action) {
        case Action::type: {
            const char character = static_cast<char>(key.character);
            put(std::string_view(&character, 1));
            break;
        }
        case Action::enter:
            return EditOutcome::entered;
        case Action::backspace:
            if (index_ > 0) {
                --index_;
                erase(index_, 1);
            } else if (length > 0) {
                erase(0, 1);
            }
            break;
        case Action::del:
            if (index_ < length) erase(index_, 1);
            break;
        case Action::left:
            if (index_ > 0) --index_;
            break;
        case Action::right:
            if (index_ < length) {
                ++index_;
            } else {
                put(" ");
            }
            break;
        case Action::home:
            index_ = 0;
            break;
        case Action::end:
            index_ = length;
            break;
        case Action::word_left:
            while (index_ > 0 && !is_word_byte(text_[index_ - 1])) --index_;
            while (index_ > 0 && is_word_byte(text_[index_ - 1])) --index_;
            break;
        case Action::word_right:
            while (index_ < length && is_word_byte(text_[index_])) ++index_;
            while (index_ < length && !is_word_byte(text_[index_])) ++index_;
            break;
        case Action::erase_all:
            index_ = 0;
            erase(0, length);
            break;
        case Action::erase_to_end:
            erase(index_, length - index_);
            break;
        case Action::tab:
            put(std::string(tab_width - index_ % tab_width, ' '));
            break;
        case Action::switch_insert:
            insert_ = !insert_;
            break;
        case Action::switch_key_labels:
            screen_.state().key_labels = !screen_.state().key_labels;
            break;
        case Action::beep:
            screen_.beep();
            break;
        case Action::break_key:
            return EditOutcome::broken;
        case Action::nothing:
            break;
    }
    place_screen_cursor();
    return EditOutcome::editing;
}

void LineEditor::type(std::string_view characters) {
    put(characters);
    place_screen_cursor();
}

void LineEditor::move_to_end() {
    if (echo_) move_screen_to(text_.size());
}

void LineEditor::finish(CallSite site) {
    // The text from the cursor on is already on the screen as written, so sending the cursor to
    // the end and back changes no cell: only the line end follows, from the cursor's row.
    screen_.end_input_line(text_, echo_, site);
}

void LineEditor::show_cursor() {
    auto& state = screen_.state();
    state.cursor_shape = insert_ ? host::CursorShape::block : host::CursorShape::underline;
    state.cursor_shown = true;
    screen_.show();
}

void LineEditor::hide_cursor() {
    screen_.state().cursor_shown = false;
}

void LineEditor::put(std::string_view bytes) {
    const std::size_t old_length = text_.size();
    const std::size_t new_length =
        insert_ ? old_length + bytes.size() : std::max(old_length, index_ + bytes.size());
    if (new_length > max_length) {
        screen_.beep();
        return;
    }
    if (insert_) {
        text_.insert(index_, bytes);
    } else {
        text_.replace(index_, std::min(bytes.size(), old_length - index_), bytes);
    }
    const std::size_t from = index_;
    index_ += bytes.size();
    rewrite(from, old_length);
}

void LineEditor::erase(std::size_t from, std::size_t count) {
    if (count == 0) return;
    const std::size_t old_length = text_.size();
    text_.erase(from, count);
    rewrite(from, old_length);
}

void LineEditor::rewrite(std::size_t from, std::size_t old_length) {
    if (!echo_) return;
    move_screen_to(from);
    std::string cells = text_.substr(from);
    if (old_length > text_.size()) cells.append(old_length - text_.size(), ' ');
    if (cells.empty()) return;
    screen_.echo_text(cells);
    screen_index_ = from + cells.size();
}

void LineEditor::place_screen_cursor() {
    if (!echo_) return;
    move_screen_to(index_);
    if (screen_.state().cursor_column <= last_column) return;
    const char under = index_ < text_.size() ? text_[index_] : ' ';
    screen_.echo_byte(static_cast<std::uint8_t>(under));
    step_screen_left();
}

void LineEditor::move_screen_to(std::size_t target) {
    while (screen_index_ > target) {
        step_screen_left();
        --screen_index_;
    }
    if (screen_index_ < target) {
        screen_.echo_text(std::string_view(text_).substr(screen_index_, target - screen_index_));
        screen_index_ = target;
    }
}

void LineEditor::step_screen_left() {
    auto& state = screen_.state();
    if (state.cursor_column > 1) {
        --state.cursor_column;
    } else if (state.cursor_row != 1 && state.cursor_row != host::screen_rows) {
        // Row 1 and the key label row stop at column 1, as the screen's own cursor-left does.
        --state.cursor_row;
        state.cursor_column = last_column;
    }
}

}  // namespace zentu::console
