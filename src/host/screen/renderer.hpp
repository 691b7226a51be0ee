#pragma once
/// The display on a terminal: the renderer, which turns video memory and the cursor into the bytes
/// that bring the terminal up to date, and the display that writes them, one write per operation.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/screen/colour_mode.hpp"
#include "host/screen/display.hpp"
#include "host/screen/video_memory.hpp"
#include "host/terminal/terminal.hpp"

namespace zentu::host {

/// Keeps a copy of what the terminal shows and sends only the cells that differ from it.
///
/// Assumptions about the terminal: UTF-8, autowrap off (`CSI ?7l`), no scroll region set. Cells
/// are drawn at the same row and column on the terminal; cells outside the terminal's size are
/// never drawn, and nothing outside the 80 x 25 grid is drawn. Scrolls of the text window are
/// shown by scrolling the terminal's rows 1 to 24 in a scroll region (whole rows: on a terminal
/// wider than 80 columns the columns beyond move with them). Cursor shapes: underline is
/// DECSCUSR 3 (blinking underline), block is DECSCUSR 1 (blinking block, the nearest a terminal
/// has to the PC's lower-half block), start is DECSCUSR 0 (the terminal's default). A cursor
/// that lies outside the terminal stays hidden.
class Renderer {
public:
    explicit Renderer(ColourMode mode);

    /// The bytes of one screen operation, taking the pending scrolls; empty when nothing changed.
    /// A size different from the previous call's counts as a loss of what the terminal showed.
    std::string render(VideoMemory& memory, const CursorView& cursor, TerminalSize size);

    /// Forgets what the terminal shows: the next render draws every known cell that fits.
    void invalidate();

    /// The bytes that put the terminal's cursor on a fresh line below what it shows when
    /// `cursor` lies below its last row: the rendition reset, the last row, then a line feed that
    /// scrolls it up. Empty
    /// when the cursor is on the terminal; otherwise what the terminal shows is forgotten.
    std::string leave_below(const CursorView& cursor, TerminalSize size);

private:
    struct Pen {
        std::string sgr;  ///< the whole select-graphic-rendition sequence, starting with 0
        int look = 0;     ///< attributes with the same look draw the same way
    };

    void scroll_window(int scrolls, int terminal_rows, std::string& out);
    void begin_drawing(std::string& out);
    void move_to(const VideoMemory& memory, int row, int column, std::string& out);
    bool same_look(const Cell& shown, const Cell& wanted) const;
    /// The cell is known and the terminal does not show it yet.
    bool needs_drawing(const VideoMemory& memory, int row, int column) const;
    /// A typed character's echo: when the one changed cell is under the visible cursor, in the
    /// terminal's pen, and the cursor then stands one column right (where the terminal's own
    /// cursor goes after the glyph), the glyph alone is sent, with no hiding and no move.
    bool echo_at_cursor(const VideoMemory& memory, const CursorView& cursor, std::string& out);
    void show_cursor(const VideoMemory& memory, const CursorView& cursor, TerminalSize size,
                     std::string& out);

    std::array<Pen, 256> pens_;
    std::array<Cell, static_cast<std::size_t>(screen_rows* screen_columns)> shown_{};
    std::optional<TerminalPosition> terminal_cursor_;
    int pen_look_ = -1;  ///< -1: the terminal's rendition is unknown
    std::optional<bool> cursor_visible_;
    std::optional<CursorShape> cursor_shape_ = CursorShape::start;
    std::optional<TerminalSize> size_;
    int columns_ = 0;  ///< terminal columns of the current render
};

/// The display drawn on a terminal: video memory through the renderer, one write per operation.
class TerminalDisplay final : public Display {
public:
    TerminalDisplay(Terminal& terminal, ColourMode mode);

    /// Repaints everything after a redraw request of the terminal, else only what changed.
    void present(VideoMemory& memory, const CursorView& cursor) override;
    void bell() override;
    /// A cursor below the terminal's last row: the terminal's rows scroll up by one, and its
    /// cursor stands at column 1 of the empty last row.
    void finish(const CursorView& cursor) override;

private:
    Terminal& terminal_;
    Renderer renderer_;
};

}  // namespace zentu::host
