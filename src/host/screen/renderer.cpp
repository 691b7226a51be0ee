// The renderer: video memory and the cursor turned into terminal bytes; the display that writes
// them to the terminal.

#include "host/screen/renderer.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "host/screen/cp437.hpp"

namespace zentu::host {

namespace {

constexpr std::string_view csi = "\x1b[";
constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor_now = "\x1b[?25h";
constexpr std::string_view reset_scroll_region = "\x1b[r";

struct Rgb {
    int red;
    int green;
    int blue;
};

/// The VGA text palette, in PC colour order.
constexpr std::array<Rgb, 16> vga_palette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

struct ShapeSequence {
    CursorShape shape;
    std::string_view sequence;
};

/// DECSCUSR for each cursor shape.
constexpr std::array<ShapeSequence, 3> shape_sequences = {{
    {CursorShape::start, "\x1b[0 q"},
    {CursorShape::underline, "\x1b[3 q"},
    {CursorShape::block, "\x1b[1 q"},
}};

std::string_view shape_sequence(CursorShape shape) {
    for (const ShapeSequence& row : shape_sequences)
        if (row.shape == shape) return row.sequence;
    return shape_sequences[0].sequence;
}

/// PC colour number to ANSI colour number: blue and red trade places (bits 0 and 2).
constexpr int ansi_colour(int pc_colour) {
    // Bits 1 and 3 stay, bits 0 and 2 swap: blue 1 becomes 4, red 4 becomes 1, and yellow 14
    // (1110) becomes 11 (1011).
    return (pc_colour & 0b1010) | ((pc_colour & 1) << 2) | ((pc_colour >> 2) & 1);
}

void append_number(std::string& out, int value) {
    // Twelve characters hold any 32-bit int, sign included, so the conversion's error result needs
    // no check.
    std::array<char, 12> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

// Expects a value that is not negative; 0 to 9 count as one digit, 80 as two.
std::size_t digit_count(int value) {
    std::size_t count = 1;
    for (; value >= 10; value /= 10) ++count;
    return count;
}

/// Bytes 0 and 32 both show as a space.
constexpr std::uint8_t glyph_of(std::uint8_t byte) {
    return byte == 0 ? ' ' : byte;
}

// Collects one pen while the constructor builds it. The sequence starts with parameter 0, a reset,
// so a pen never depends on the one sent before it; the constructor adds the closing 'm'.
struct PenParts {
    std::string sgr{"\x1b[0"};
    int look = 0;
    void add(int parameter) {
        sgr += ';';
        append_number(sgr, parameter);
    }
};

/// The monochrome adapter's reading of an attribute: reverse for black on light grey, underline
/// for blue on black, bold for the bright foregrounds, blink for bit 7.
void add_monochrome(PenParts& pen, int foreground, int background, bool blink) {
    // The look holds these bits instead of the attribute, so attributes that draw alike share a
    // look: 0x07 and 0x17 both give 0. Attribute 0x70 gives look 4 and parameters 0;7, and 0x09
    // gives look 3 and 0;1;4.
    constexpr int bold = 1, underline = 2, reverse = 4, blinking = 8;
    if ((foreground & 0x08) != 0) pen.look |= bold;
    if ((foreground & 0x07) == 1 && background == 0) pen.look |= underline;
    if ((foreground & 0x07) == 0 && background == 7) pen.look |= reverse;
    // Only the look is marked here; the constructor adds parameter 5 for every mode.
    if (blink) pen.look |= blinking;
    if ((pen.look & bold) != 0) pen.add(1);
    if ((pen.look & underline) != 0) pen.add(4);
    if ((pen.look & reverse) != 0) pen.add(7);
}

void add_rgb(PenParts& pen, int selector, const Rgb& colour) {
    pen.add(selector);
    pen.add(2);
    pen.add(colour.red);
    pen.add(colour.green);
    pen.add(colour.blue);
}

}  // namespace

// Builds the pens of all 256 attributes once, so that drawing a cell only looks one up. In ansi16
// mode attribute 0x1E has foreground 14 and background 1, which become 93 and 44: the sequence is
// ESC [0;93;44m.
Renderer::Renderer(ColourMode mode) {
    for (int attribute = 0; attribute < 256; ++attribute) {
        const int foreground = attribute & 0x0F;
        const int background = (attribute >> 4) & 0x07;
        const bool blink = (attribute & 0x80) != 0;
        PenParts pen;
        // In the colour modes each attribute is its own look; monochrome replaces this with its
        // few bits.
        pen.look = attribute;
        switch (mode) {
            case ColourMode::monochrome:
                pen.look = 0;
                add_monochrome(pen, foreground, background, blink);
                break;
            case ColourMode::ansi16: {
                const int fg = ansi_colour(foreground);
                pen.add(fg < 8 ? 30 + fg : 90 + fg - 8);
                pen.add(40 + ansi_colour(background));
                break;
            }
            case ColourMode::truecolor:
                add_rgb(pen, 38, vga_palette[static_cast<std::size_t>(foreground)]);
                add_rgb(pen, 48, vga_palette[static_cast<std::size_t>(background)]);
                break;
        }
        if (blink) pen.add(5);
        pen.sgr += 'm';
        pens_[static_cast<std::size_t>(attribute)] = Pen{std::move(pen.sgr), pen.look};
    }
}

void Renderer::invalidate() {
    for (Cell& cell : shown_) cell.known = false;
    terminal_cursor_.reset();
    // Looks run from 0 to 255, so -1 matches none and the next cell drawn sends its pen.
    pen_look_ = -1;
    cursor_visible_.reset();
    cursor_shape_.reset();
}

std::string Renderer::leave_below(const CursorView& cursor, TerminalSize size) {
    // On a 24-row terminal a cursor on row 25 gives the reset, ESC [24H and a line feed; one on
    // row 24 gives nothing.
    if (size.rows < 1 || cursor.row <= size.rows) return {};
    // The rendition first, so that the row scrolled in is blank in the terminal's own colours.
    std::string out("\x1b[0m");
    out += csi;
    append_number(out, size.rows);
    // Raw mode sends the line feed as it is: down one row, the same column, scrolling the
    // whole terminal at its last row (no scroll region is left set).
    out += "H\n";
    // The line feed moved the rows up, so shown_ no longer matches the terminal.
    invalidate();
    return out;
}

std::string Renderer::render(VideoMemory& memory, const CursorView& cursor, TerminalSize size) {
    size.rows = std::max(size.rows, 0);
    size.columns = std::max(size.columns, 0);
    if (size_ != size) {
        // The first call only records the size. Invalidating then would also drop the starting
        // cursor shape that cursor_shape_ is set up with.
        if (size_) invalidate();
        size_ = size;
    }
    columns_ = size.columns;

    std::string out;
    out.reserve(4096);  // a full repaint in one colour
    const int scrolls = memory.take_pending_scrolls();
    // Scrolls come before the comparison: once shown_ has moved with the terminal, rows that
    // merely shifted count as unchanged and only the new ones are drawn.
    if (scrolls > 0) scroll_window(scrolls, size.rows, out);

    // The shortcut appends to out only when it succeeds, so after a refusal the full comparison
    // starts from unchanged state.
    if (scrolls == 0 && echo_at_cursor(memory, cursor, out)) return out;

    const int rows = std::min(size.rows, screen_rows);
    const int columns = std::min(size.columns, screen_columns);
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            if (!needs_drawing(memory, row, column)) continue;
            const Cell& wanted = memory.at(row, column);
            Cell& shown = shown_[cell_index(row, column)];
            begin_drawing(out);
            move_to(memory, row, column, out);
            const Pen& pen = pens_[wanted.attribute];
            // Looks are compared rather than attributes, so a run of cells that draw alike sends
            // its pen once.
            if (pen.look != pen_look_) {
                out += pen.sgr;
                pen_look_ = pen.look;
            }
            out += cp437_utf8(wanted.byte);
            shown = wanted;
            // Autowrap is off: after the last column the cursor stays on it.
            terminal_cursor_ = TerminalPosition{row, std::min(column + 1, columns_)};
        }
    }
    // Last, because drawing has hidden the cursor and left it after the last glyph.
    show_cursor(memory, cursor, size, out);
    return out;
}

bool Renderer::needs_drawing(const VideoMemory& memory, int row, int column) const {
    const Cell& wanted = memory.at(row, column);
    const Cell& shown = shown_[cell_index(row, column)];
    // The look test spares redraws that would change nothing visible, such as byte 0 replaced by
    // 32 in the same attribute.
    return wanted.known && shown != wanted && !same_look(shown, wanted);
}

bool Renderer::echo_at_cursor(const VideoMemory& memory, const CursorView& cursor,
                              std::string& out) {
    if (cursor_visible_ != true || !cursor.visible || cursor_shape_ != cursor.shape ||
        !terminal_cursor_)
        return false;
    // With the terminal's cursor at row 5, column 10, the shortcut needs the new glyph in that
    // cell and the wanted cursor at row 5, column 11.
    const auto [row, column] = *terminal_cursor_;
    // Autowrap is off: at the last column the terminal's cursor would stay where it is.
    if (cursor.row != row || cursor.column != column + 1 ||
        column + 1 > std::min(columns_, screen_columns) || row > std::min(size_->rows, screen_rows))
        return false;
    const Cell& wanted = memory.at(row, column);
    if (!needs_drawing(memory, row, column) || pens_[wanted.attribute].look != pen_look_)
        return false;
    // Any other changed cell sends the work to the full path, since a lone glyph would leave that
    // cell out of date.
    const int rows = std::min(size_->rows, screen_rows);
    const int columns = std::min(columns_, screen_columns);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c)
            if ((r != row || c != column) && needs_drawing(memory, r, c)) return false;
    out += cp437_utf8(wanted.byte);
    shown_[cell_index(row, column)] = wanted;
    terminal_cursor_->column = column + 1;
    return true;
}

void Renderer::scroll_window(int scrolls, int terminal_rows, std::string& out) {
    const int bottom = std::min(text_window_rows, terminal_rows);
    // With fewer than two rows there is no region to set, and a scroll of the whole height or more
    // leaves no row worth keeping. Forgetting the window's cells makes render draw them again.
    if (bottom < 2 || scrolls >= bottom) {
        for (int row = 1; row <= text_window_rows; ++row)
            for (int column = 1; column <= screen_columns; ++column)
                shown_[cell_index(row, column)].known = false;
        return;
    }
    begin_drawing(out);
    // Two scrolls on 24 rows give ESC [1;24r, ESC [24H, two line feeds and ESC [r. The move to the
    // bottom row matters: a line feed scrolls only there and elsewhere just moves the cursor down.
    out += csi;
    out += "1;";
    append_number(out, bottom);
    out += 'r';
    out += csi;
    append_number(out, bottom);
    out += 'H';
    out.append(static_cast<std::size_t>(scrolls), '\n');
    out += reset_scroll_region;
    terminal_cursor_.reset();  // where a region change leaves the cursor differs between terminals

    // Going from the top down, each row is copied from one below it that has not been overwritten
    // yet. With 2 scrolls and 24 rows, row 1 takes row 3 and row 22 takes row 24; rows 23 and 24
    // become unknown, because the colour of scrolled-in blanks varies between terminals.
    for (int row = 1; row <= bottom; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            Cell& shown = shown_[cell_index(row, column)];
            if (row + scrolls <= bottom)
                shown = shown_[cell_index(row + scrolls, column)];
            else
                shown.known = false;
        }
    }
}

void Renderer::begin_drawing(std::string& out) {
    // An unknown visibility is not equal to false, so the hide sequence is sent then too.
    if (cursor_visible_ == false) return;
    out += hide_cursor;
    cursor_visible_ = false;
}

bool Renderer::same_look(const Cell& shown, const Cell& wanted) const {
    return shown.known && glyph_of(shown.byte) == glyph_of(wanted.byte) &&
           pens_[shown.attribute].look == pens_[wanted.attribute].look;
}

void Renderer::move_to(const VideoMemory& memory, int row, int column, std::string& out) {
    if (terminal_cursor_ && terminal_cursor_->row == row) {
        const int from = terminal_cursor_->column;
        if (from == column) return;
        if (from < column) {
            // Forward on the same row: writing the unchanged cells again is shorter than a
            // cursor move across a short gap.
            const int gap = column - from;
            // The length of ESC [C, which needs no number for a gap of 1, or of ESC [nC. With
            // one-byte glyphs a gap of 3 is refilled (3 bytes against 4), while a gap of 4 is
            // jumped (4 against 4).
            const std::size_t move_bytes = gap == 1 ? 3 : 3 + digit_count(gap);
            std::size_t refill_bytes = 0;
            bool refill = true;
            for (int c = from; c < column && refill; ++c) {
                const Cell& wanted = memory.at(row, c);
                // Cells can be written again only if the terminal already shows them and the
                // current pen draws them; otherwise the refill would change the screen or need a
                // pen change.
                refill = wanted.known && same_look(shown_[cell_index(row, c)], wanted) &&
                         pens_[wanted.attribute].look == pen_look_;
                refill_bytes += cp437_utf8(wanted.byte).size();
                refill = refill && refill_bytes < move_bytes;
            }
            if (refill) {
                for (int c = from; c < column; ++c) out += cp437_utf8(memory.at(row, c).byte);
            } else {
                out += csi;
                if (gap > 1) append_number(out, gap);
                out += 'C';
            }
            terminal_cursor_->column = column;
            return;
        }
    }
    // A position of 1 is the default and can be left out: row 1, column 1 is ESC [H and row 5,
    // column 1 is ESC [5H, but row 1, column 7 is written in full as ESC [1;7H.
    out += csi;
    if (row != 1 || column != 1) append_number(out, row);
    if (column != 1) {
        out += ';';
        append_number(out, column);
    }
    out += 'H';
    terminal_cursor_ = TerminalPosition{row, column};
}

void Renderer::show_cursor(const VideoMemory& memory, const CursorView& cursor, TerminalSize size,
                           std::string& out) {
    const int column = std::min(cursor.column, screen_columns);
    const bool fits = cursor.row >= 1 && cursor.row <= std::min(size.rows, screen_rows) &&
                      column >= 1 && column <= std::min(size.columns, screen_columns);
    if (!cursor.visible || !fits) {
        if (cursor_visible_ != false) {
            out += hide_cursor;
            cursor_visible_ = false;
        }
        return;
    }
    // Position and shape are settled before the cursor is made visible, so it does not appear in
    // the wrong place. Each part is sent only if it differs from what the terminal is known to
    // have.
    move_to(memory, cursor.row, column, out);
    if (cursor_shape_ != cursor.shape) {
        out += shape_sequence(cursor.shape);
        cursor_shape_ = cursor.shape;
    }
    if (cursor_visible_ != true) {
        out += show_cursor_now;
        cursor_visible_ = true;
    }
}

TerminalDisplay::TerminalDisplay(Terminal& terminal, ColourMode mode)
    : terminal_(terminal), renderer_(mode) {}

void TerminalDisplay::present(VideoMemory& memory, const CursorView& cursor) {
    // Must precede render, which would otherwise trust a copy of the screen that the terminal may
    // no longer show.
    if (terminal_.take_redraw_request()) renderer_.invalidate();
    const std::string bytes = renderer_.render(memory, cursor, terminal_.size());
    if (!bytes.empty()) terminal_.write(bytes);
}

void TerminalDisplay::finish(const CursorView& cursor) {
    const std::string bytes = renderer_.leave_below(cursor, terminal_.size());
    if (!bytes.empty()) terminal_.write(bytes);
}

void TerminalDisplay::bell() {
    // Goes past the renderer: the bell character moves no cursor and changes no pen, so the
    // renderer's record stays true.
    terminal_.write("\a");
}

}  // namespace zentu::host
