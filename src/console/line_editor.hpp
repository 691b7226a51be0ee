#pragma once
/// The line input's one-line editor: the edit line (up to 255 bytes, a cursor index, overwrite or
/// insert mode), its key table, and the echo of every change on the screen.
///
/// The editor keeps no screen position of its own: the screen cursor always stands on the byte at
/// the cursor index, and every change moves it relative to where it is. Moving left steps back a
/// column (from column 1 to column 80 of the row above); moving right writes the bytes passed
/// over, so the text wraps and scrolls exactly like text output. When the cursor would be left in
/// the pending wrap after column 80, the byte under it (a space at the end) is written and the
/// cursor steps back over it, so that it shows at column 1 of the next row.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/screen.hpp"
#include "errors/call_site.hpp"
#include "host/keyboard/keyboard_input.hpp"

namespace zentu::console {

/// What a key did to the line input.
enum class EditOutcome {
    editing,  ///< the input goes on
    entered,  ///< Enter: the text is final
    broken,   ///< Ctrl-C or Ctrl-Break: the program ends with the break report
};

class LineEditor {
public:
    static constexpr std::size_t max_length = 255;
    /// Character keys waiting together are typed as one group of at most this many.
    static constexpr std::size_t max_group = 16;

    /// Starts an empty line in overwrite mode at the screen cursor. Without `echo` (standard input
    /// and output both redirected) the screen is left alone.
    LineEditor(Screen& screen, bool echo);

    /// A key that types its character code: the keys that can be taken together as a group.
    static bool is_typing_key(host::PcKey key);

    /// Acts on one key by the key table.
    EditOutcome press(host::PcKey key);
    /// Types character keys taken together; a group that would not fit is refused whole, with
    /// one beep.
    void type(std::string_view characters);

    /// Sends the screen cursor to the end of the text (before the break report or an error).
    void move_to_end();
    /// After Enter: the line end, with the finished text to the redirected output or the printer.
    void finish(CallSite site);

    /// Shows the cursor in the shape of the mode: while the line input waits for a key.
    void show_cursor();
    void hide_cursor();

    const std::string& text() const { return text_; }
    std::size_t cursor_index() const { return index_; }
    bool insert_mode() const { return insert_; }

private:
    /// Puts `bytes` at the cursor (inserted or overwriting) if the text stays within the limit.
    void put(std::string_view bytes);
    void erase(std::size_t from, std::size_t count);
    /// Echoes the text from `from` to its end, blanks the cells of `old_length` past the new end.
    void rewrite(std::size_t from, std::size_t old_length);
    /// Moves the screen cursor to the cursor index and out of the pending wrap.
    void place_screen_cursor();
    void move_screen_to(std::size_t target);
    void step_screen_left();

    Screen& screen_;
    bool echo_;
    std::string text_;
    std::size_t index_ = 0;
    /// The text index the screen cursor stands on; past the end while cells after it are blanked.
    std::size_t screen_index_ = 0;
    bool insert_ = false;
};

}  // namespace zentu::console
