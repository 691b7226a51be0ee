#pragma once
/// A terminal emulator screen (libvterm) to feed renderer output into and read cells back from.

#include <vterm.h>

#include <string>
#include <string_view>

namespace zentu::host_test {

class VtermScreen {
public:
    /// A `rows` x `columns` terminal in UTF-8 with autowrap off, as the terminal session leaves it.
    VtermScreen(int rows, int columns) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
        feed("\x1b[?7l");
    }
    ~VtermScreen() { vterm_free(vt_); }
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    /// Writes `fill` into every cell, as text the terminal showed before the program started.
    void fill(char fill, int rows, int columns) {
        for (int r = 1; r <= rows; ++r) {
            feed("\x1b[" + std::to_string(r) + "H");
            feed(std::string(static_cast<std::size_t>(columns), fill));
        }
        feed("\x1b[H");
    }

    /// The cell at 1-based `row`, `column`.
    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }

    /// The character shown at the cell; an empty cell shows a space.
    char32_t code_point(int row, int column) const {
        const char32_t cp = cell(row, column).chars[0];
        return cp == 0 ? U' ' : cp;
    }

    /// 1-based cursor position.
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return VTermPos{pos.row + 1, pos.col + 1};
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

}  // namespace zentu::host_test
