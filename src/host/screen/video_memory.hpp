#pragma once
/// The PC's text-mode video memory: 80 x 25 cells of a code page 437 byte and an attribute byte.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentu::host {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
/// Rows 1 to 24 form the text window that scrolls; row 25 never moves.
inline constexpr int text_window_rows = 24;

inline constexpr std::size_t screen_cells = std::size_t{screen_columns} * std::size_t{screen_rows};

/// Where the cell at row and column (1-based) stands in a row-major grid of 80 x 25.
constexpr std::size_t cell_index(int row, int column) {
    return static_cast<std::size_t>(row - 1) * screen_columns +
           static_cast<std::size_t>(column - 1);
}

/// One cell. `known` is false while the cell still holds whatever the terminal showed before the
/// program started: such a cell is never drawn, so text the program did not overwrite stays.
struct Cell {
    std::uint8_t byte = ' ';
    std::uint8_t attribute = 0x07;
    bool known = false;

    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

/// The cell grid plus a count of text-window scrolls that the display has not shown yet, so that
/// it can scroll the terminal too instead of repainting every row.
class VideoMemory {
public:
    /// Row and column are 1-based.
    Cell& at(int row, int column) { return cells_[cell_index(row, column)]; }
    const Cell& at(int row, int column) const { return cells_[cell_index(row, column)]; }

    void put(int row, int column, std::uint8_t byte, std::uint8_t attribute) {
        cells_[cell_index(row, column)] = Cell{byte, attribute, true};
    }

    /// Blanks columns 1 to 80 of rows first..last (inclusive) with spaces in `attribute`.
    void blank_rows(int first_row, int last_row, std::uint8_t attribute) {
        for (int r = first_row; r <= last_row; ++r)
            for (int c = 1; c <= screen_columns; ++c) put(r, c, ' ', attribute);
    }

    /// Moves rows 2..24 to rows 1..23 and blanks row 24 in `fill_attribute`; row 25 stays.
    void scroll_text_window_up(std::uint8_t fill_attribute) {
        for (int r = 1; r < text_window_rows; ++r)
            for (int c = 1; c <= screen_columns; ++c) at(r, c) = at(r + 1, c);
        blank_rows(text_window_rows, text_window_rows, fill_attribute);
        ++pending_scrolls_;
    }

    /// Scrolls made since the display last took them.
    int pending_scrolls() const { return pending_scrolls_; }
    int take_pending_scrolls() {
        int n = pending_scrolls_;
        pending_scrolls_ = 0;
        return n;
    }

private:
    std::array<Cell, screen_cells> cells_{};
    int pending_scrolls_ = 0;
};

}  // namespace zentu::host
