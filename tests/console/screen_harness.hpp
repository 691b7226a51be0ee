#pragma once
/// A screen on in-memory twins of the display, the printer and standard output, with readers of
/// its cells for the screen tests.

#include <optional>
#include <ostream>
#include <string>

#include "console/screen.hpp"
#include "support/fake_display.hpp"
#include "support/fake_printer.hpp"
#include "support/memory_output_stream.hpp"

namespace zentu::console {

/// A start with the terminal's cursor at (row, column).
inline ScreenStart start_at(int row, int column) {
    ScreenStart start;
    start.cursor = host::TerminalPosition{row, column};
    return start;
}

struct Position {
    int row = 1;
    int column = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Position& p) {
    return out << "(" << p.row << ", " << p.column << ")";
}

inline bool same_cells(const host::VideoMemory& a, const host::VideoMemory& b) {
    for (int row = 1; row <= host::screen_rows; ++row)
        for (int column = 1; column <= host::screen_columns; ++column)
            if (!(a.at(row, column) == b.at(row, column))) return false;
    return true;
}

struct ScreenHarness {
    explicit ScreenHarness(ScreenStart start = start_at(1, 1), bool redirect = false)
        : screen(display, printer, with_stream(start, redirect)) {}

    Position cursor() const { return {screen.state().cursor_row, screen.state().cursor_column}; }

    /// The bytes of `length` cells from (row, column); a cell never written reads as '?'.
    std::string text(int row, int column, int length) const {
        std::string out;
        for (int c = column; c < column + length; ++c) {
            const auto& cell = screen.memory().at(row, c);
            out.push_back(cell.known ? static_cast<char>(cell.byte) : '?');
        }
        return out;
    }
    std::string row_text(int row) const { return text(row, 1, host::screen_columns); }

    /// True when every cell of the row is a known space in `attribute`.
    bool row_blank(int row, std::uint8_t attribute) const {
        for (int c = 1; c <= host::screen_columns; ++c) {
            const auto& cell = screen.memory().at(row, c);
            if (!cell.known || cell.byte != ' ' || cell.attribute != attribute) return false;
        }
        return true;
    }

    fakes::FakeDisplay display;
    fakes::FakePrinter printer;
    fakes::MemoryOutputStream output;
    Screen screen;

private:
    ScreenStart with_stream(ScreenStart start, bool redirect) {
        if (redirect) start.redirected_output = &output;
        return start;
    }
};

}  // namespace zentu::console
