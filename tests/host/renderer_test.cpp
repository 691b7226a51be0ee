/*
 * Checks the screen renderer from two sides: the exact bytes it returns for a change in video
 * memory, and what a terminal emulator shows once it is fed those bytes. A test writes cells into
 * a `VideoMemory`, calls `render`, and then compares strings or reads the emulator back against
 * the same memory. The renderer remembers what it last sent (cells, pen, cursor, size), so the
 * order of `render` calls within a test matters, and output that is dropped still counts as sent.
 * The last tests drive `TerminalDisplay`, which passes the same output to a recording terminal,
 * and look at how many writes it makes and when it repaints.
 */
#include "host/screen/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "host/screen/cp437.hpp"
#include "support/recording_terminal.hpp"
#include "vterm_screen.hpp"

namespace zentu::host {
namespace {

using host_test::VtermScreen;

// Used where a test looks at cells alone: an invisible cursor adds no positioning or show sequence
// after them, so an expected string can end with its last glyph.
constexpr CursorView hidden_cursor{1, 1, false, CursorShape::start};
constexpr TerminalSize full_size{25, 80};

/// The renderer after its first call, which hides the cursor: later calls show only cell changes.
struct Fixture {
    // No cell is known yet, so the render in the body has nothing to draw. Its output is dropped,
    // and an emulator created by a test never receives that hide sequence.
    explicit Fixture(ColourMode mode = ColourMode::ansi16, TerminalSize size = full_size)
        : renderer(mode), terminal_size(size) {
        renderer.render(memory, hidden_cursor, terminal_size);
    }
    std::string render(const CursorView& cursor = hidden_cursor) {
        return renderer.render(memory, cursor, terminal_size);
    }
    Renderer renderer;
    VideoMemory memory;
    // Passed to the renderer on every call, so a test can change it between two renders to act out
    // a resize.
    TerminalSize terminal_size;
};

/// Fills every cell with a byte and attribute that depend on the position.
void fill_pattern(VideoMemory& memory, int seed = 0) {
    // Letters step by 1 along a row and by 7 from row to row. As 7 and 26 share no factor, the
    // same letters return only after 26 rows, so a row shown in the wrong place is noticed.
    // Attributes stay within 0x10 to 0x6F, which keeps the blink bit clear. With seed 0, row 1
    // column 1 gets 'A' + 8, an 'I', in 0x11.
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c)
            memory.put(r, c, static_cast<std::uint8_t>('A' + (r * 7 + c + seed) % 26),
                       static_cast<std::uint8_t>(0x10 + (r + seed) % 0x60));
}

/// PC colour order to ANSI colour numbers.
constexpr std::array<int, 16> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

/// Checks that the emulator shows every known cell of `memory` inside rows x columns, with its
/// colours as the 16 ANSI colours give them.
void expect_shows(const VtermScreen& vt, const VideoMemory& memory, int rows = screen_rows,
                  int columns = screen_columns) {
    // The colour checks read palette indexes, so this helper suits output made in `ansi16` mode. A
    // failed ASSERT leaves only this function: the calling test goes on unless it asks for
    // failures itself.
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            const Cell& cell = memory.at(r, c);
            // Unknown cells are not drawn, so whatever the terminal had there before is right and
            // nothing can be compared.
            if (!cell.known) continue;
            ASSERT_EQ(vt.code_point(r, c), cp437_code_points[cell.byte])
                << "row " << r << " column " << c;
            const VTermScreenCell shown = vt.cell(r, c);
            // The low four bits are the foreground: 0x1E gives PC colour 14, which is ANSI 11,
            // bright yellow.
            ASSERT_EQ(shown.fg.indexed.idx, ansi_of_pc[cell.attribute & 0x0Fu])
                << "row " << r << " column " << c;
            // Only three bits belong to the background, because bit 7 means blink. 0x9E therefore
            // has background 1 (ANSI 4) and blinks, not background 9.
            ASSERT_EQ(shown.bg.indexed.idx, ansi_of_pc[(cell.attribute >> 4) & 0x07u])
                << "row " << r << " column " << c;
            ASSERT_EQ(shown.attrs.blink, (cell.attribute & 0x80u) != 0 ? 1u : 0u);
        }
}

/// The bytes outside escape sequences; ESC [ ... final and ESC x are dropped.
std::string text_outside_sequences(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') {
            text += bytes[i];
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
            // Skips to the final byte, the first one from 0x40 to 0x7E, and stops on it; the
            // loop's own increment then steps past it. A sequence cut off at the end of the input
            // simply ends the scan.
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
        } else {
            // A two-byte sequence: this moves onto its second byte and the loop's increment leaves
            // it behind.
            ++i;
        }
    }
    return text;
}

/// The parameters of every SGR sequence in `bytes`.
std::vector<int> sgr_parameters(std::string_view bytes) {
    // Values of all sequences go into one flat list, in order, so two pen changes in the output
    // give a longer list than one.
    std::vector<int> parameters;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        // Cursor moves, scroll regions and mode switches share the ESC [ start; only a final 'm'
        // sets the rendition.
        if (end >= bytes.size() || bytes[end] != 'm') continue;
        int value = 0;
        for (std::size_t k = i + 2; k < end; ++k) {
            if (bytes[k] == ';') {
                parameters.push_back(value);
                value = 0;
            } else {
                // Builds the number digit by digit, so "0;93;44" gives 0, 93, 44. A missing
                // parameter counts as 0, which is also its meaning in SGR: ESC [ m gives a single
                // 0.
                value = value * 10 + (bytes[k] - '0');
            }
        }
        // The last parameter has no semicolon after it, so it is added once the loop is over.
        parameters.push_back(value);
    }
    return parameters;
}

// Accepts sequences of one to three bytes, which is enough for code page 437, whose glyphs all lie
// below U+10000. A stray continuation byte or a four-byte lead gets length 0 and fails, and so
// does a sequence cut off at the end. For example, 0xC3 announces two bytes and 0xE2 three.
bool valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80          ? 1
                                   : (lead >> 5) == 0x6 ? 2
                                   : (lead >> 4) == 0xE ? 3
                                                        : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST(Renderer, OneCharacterIsShortAndCarriesItsGlyph) {
    struct Row {
        int row, column;
        std::uint8_t byte;
        std::string_view glyph;
    };
    // Covers both corners of the grid, glyphs of one, two and three UTF-8 bytes, and codes such as
    // 0x01 and 0x7F that would be control characters if sent raw.
    const std::vector<Row> rows = {
        {12, 34, 'A', "A"},       {1, 1, 0x01, "\u263A"},   {25, 80, 0xDB, "\u2588"},
        {24, 80, 0x7F, "\u2302"}, {13, 15, 0x82, "\u00E9"},
    };
    for (const Row& row : rows) {
        Fixture f;
        f.memory.put(row.row, row.column, row.byte, 0x1E);
        const std::string bytes = f.render();
        // The longest case needs about 8 bytes for the position, 10 for the colours and 3 for the
        // glyph, so 40 leaves room for other encodings but not for redrawing neighbouring cells.
        EXPECT_LT(bytes.size(), 40u) << row.row << "," << row.column;
        EXPECT_NE(bytes.find(row.glyph), std::string::npos) << row.row << "," << row.column;

        VtermScreen vt(25, 80);
        vt.feed(bytes);
        EXPECT_EQ(vt.code_point(row.row, row.column), cp437_code_points[row.byte]);
    }
}

TEST(Renderer, UnchangedCellsSendNothing) {
    Fixture f;
    fill_pattern(f.memory);
    EXPECT_FALSE(f.render().empty());
    // The first render recorded what it sent, so with memory untouched there is no difference
    // left.
    EXPECT_EQ(f.render(), "");

    // Writing the same byte and attribute again, or a blank 0 over a space, changes nothing.
    f.memory.put(3, 3, f.memory.at(3, 3).byte, f.memory.at(3, 3).attribute);
    // The pattern put a letter in 0x14 here, so this is a real change. It sets up the next step,
    // where only the byte differs and the look does not.
    f.memory.put(4, 4, ' ', 0x1E);
    EXPECT_NE(f.render(), "");
    f.memory.put(4, 4, 0x00, 0x1E);
    EXPECT_EQ(f.render(), "");
}

TEST(Renderer, UnknownCellsAreNeverDrawnAndKnownSpacesOverThemAlwaysAre) {
    VtermScreen vt(25, 80);
    // The X marks stand for text that was on the terminal before the program began; a cell that
    // still shows one was not drawn.
    vt.fill('X', 25, 80);
    Renderer renderer(ColourMode::ansi16);
    VideoMemory memory;
    vt.feed(renderer.render(memory, hidden_cursor, full_size));
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(vt.code_point(r, c), U'X');

    // 56 spaces from column 25 of row 23 really blank it, and nothing else changes.
    for (int c = 25; c <= 80; ++c) memory.put(23, c, ' ', 0x07);
    // The renderer cannot assume that the terminal is blank under a cell it never drew, so even a
    // plain space has to be sent. Columns 25 to 80 make 56 of them.
    const std::string bytes = renderer.render(memory, hidden_cursor, full_size);
    EXPECT_EQ(text_outside_sequences(bytes), std::string(56, ' '));
    vt.feed(bytes);
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(vt.code_point(23, c), c >= 25 ? U' ' : U'X') << c;
    EXPECT_EQ(vt.code_point(22, 30), U'X');
}

TEST(Renderer, ScrollMovesTheTerminalRowsInARegion) {
    Fixture f;
    VtermScreen vt(25, 80);
    vt.fill('X', 25, 80);  // row 1 of the terminal text is unknown to the program
    // Each row gets its own letter, from 'c' on row 2 to 'z' on row 25, so a row that moved can be
    // told from one that stayed.
    for (int r = 2; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) f.memory.put(r, c, static_cast<std::uint8_t>('a' + r), 0x1E);
    vt.feed(f.render());

    f.memory.scroll_text_window_up(0x17);
    const std::string bytes = f.render();
    // The text window is rows 1 to 24. The region keeps row 25 out of the scroll, and the reset
    // after it stops later output from being confined to those rows.
    EXPECT_NE(bytes.find("\x1b[1;24r"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[r"), std::string::npos);
    // Only the blank row that scrolled in is drawn: the rows that moved send nothing.
    EXPECT_EQ(text_outside_sequences(bytes), "\n" + std::string(80, ' '));
    vt.feed(bytes);
    expect_shows(vt, f.memory);
    EXPECT_EQ(vt.code_point(25, 1), U'a' + 25);  // the last row stays
    EXPECT_EQ(f.render(), "");
}

TEST(Renderer, EarlierTerminalTextScrollsUpWithTheWindow) {
    Fixture f;
    VtermScreen vt(25, 80);
    // Writes straight to the emulator, behind the renderer's back: row r starts with 'A' + r,
    // while in memory these cells stay unknown.
    for (int r = 1; r <= 25; ++r) vt.feed("\x1b[" + std::to_string(r) + "H" + char('A' + r));
    for (int n = 0; n < 3; ++n) f.memory.scroll_text_window_up(0x07);
    vt.feed(f.render());
    // After three scrolls row 1 shows the old row 4 and row 21 the old row 24. Rows 22 to 24 are
    // the blank ones that came in, and row 25 lies outside the window. Moving the terminal's own
    // rows is the only way to keep text that memory does not hold.
    EXPECT_EQ(vt.code_point(1, 1), U'A' + 4);
    EXPECT_EQ(vt.code_point(21, 1), U'A' + 24);
    EXPECT_EQ(vt.code_point(22, 1), U' ');
    EXPECT_EQ(vt.code_point(25, 1), U'A' + 25);
}

TEST(Renderer, ScrollsBeyondTheWindowOrTinyTerminalsRepaint) {
    struct Row {
        int scrolls;
        TerminalSize size;
        std::string_view region;  ///< empty: no scroll region is used
    };
    // The region ends at row 24 or at the last terminal row, whichever comes first, and helps only
    // while some row survives the scroll. With 24 rows, 23 scrolls leave one row worth moving and
    // 24 leave none. On a terminal of 20 rows, 20 scrolls are already too many, and on one row a
    // single scroll is.
    const std::vector<Row> rows = {
        {1, {25, 80}, "\x1b[1;24r"},  {23, {25, 80}, "\x1b[1;24r"},
        {24, {25, 80}, ""},           {30, {25, 80}, ""},
        {1, {40, 120}, "\x1b[1;24r"}, {2, {20, 80}, "\x1b[1;20r"},
        {20, {20, 80}, ""},           {1, {1, 80}, ""},
    };
    for (const Row& row : rows) {
        Fixture f(ColourMode::ansi16, row.size);
        VtermScreen vt(row.size.rows, row.size.columns);
        fill_pattern(f.memory);
        vt.feed(f.render());
        for (int n = 0; n < row.scrolls; ++n) f.memory.scroll_text_window_up(0x07);
        const std::string bytes = f.render();
        if (!row.region.empty()) {
            EXPECT_NE(bytes.find(row.region), std::string::npos) << row.scrolls;
        } else {
            EXPECT_EQ(bytes.find("\x1b[r"), std::string::npos) << row.scrolls;
            EXPECT_EQ(bytes.find('\n'), std::string::npos) << row.scrolls;
        }
        vt.feed(bytes);
        // On 20 rows, scrolling also brings memory rows into view that were below the terminal
        // before. This check fails if they are not drawn.
        expect_shows(vt, f.memory, std::min(row.size.rows, 25), 80);
    }
}

TEST(Renderer, ClipsToTheTerminalAndNeverLeavesTheGrid) {
    // Too few rows, too few columns, more room than the grid has, both too small, and no room at
    // all.
    const std::vector<TerminalSize> sizes = {{24, 80}, {25, 60}, {30, 100}, {10, 40}, {0, 0}};
    for (const TerminalSize size : sizes) {
        // A larger emulator shows whatever is drawn outside the size the renderer was given.
        VtermScreen vt(30, 100);
        vt.fill('X', 30, 100);
        Renderer renderer(ColourMode::ansi16);
        VideoMemory memory;
        fill_pattern(memory);
        // The last cell of the grid, so the cursor fits only where all 25 rows and 80 columns do.
        const CursorView cursor{25, 80, true, CursorShape::underline};
        const std::string bytes = renderer.render(memory, cursor, size);
        vt.feed(bytes);
        const int rows = std::min(size.rows, 25), columns = std::min(size.columns, 80);
        for (int r = 1; r <= 30; ++r)
            for (int c = 1; c <= 100; ++c) {
                // An X is expected outside both the terminal and the grid: at 30x100, columns 81
                // to 100 and rows 26 to 30 must stay untouched.
                const char32_t expected =
                    r <= rows && c <= columns ? cp437_code_points[memory.at(r, c).byte] : U'X';
                ASSERT_EQ(vt.code_point(r, c), expected)
                    << size.rows << "x" << size.columns << " at " << r << "," << c;
            }
        // A cursor outside the terminal stays hidden.
        const bool cursor_fits = size.rows >= 25 && size.columns >= 80;
        EXPECT_EQ(bytes.ends_with("\x1b[?25h"), cursor_fits) << size.rows << "x" << size.columns;
    }
}

TEST(Renderer, ANewSizeRepaintsWhatNowFits) {
    Fixture f(ColourMode::ansi16, {24, 80});
    fill_pattern(f.memory);
    f.render();
    // Row 25 comes into view. The emulator below is new and empty, so the check passes only if the
    // new size makes the renderer send rows 1 to 24 again as well.
    f.terminal_size = {25, 80};
    VtermScreen vt(25, 80);
    vt.feed(f.render());
    expect_shows(vt, f.memory);
}

TEST(Renderer, InvalidateRepaintsEveryKnownCell) {
    Fixture f;
    fill_pattern(f.memory);
    // A row of unknown cells must stay undrawn in a full repaint too; the X in row 7 is checked at
    // the end.
    for (int c = 1; c <= 80; ++c) f.memory.at(7, c).known = false;
    const std::string first = f.render();
    f.renderer.invalidate();
    const std::string again = f.render();
    // Only the text is compared, because after `invalidate` the renderer also sends the hide
    // sequence again, which the first output did not contain.
    EXPECT_EQ(text_outside_sequences(again), text_outside_sequences(first));

    VtermScreen vt(25, 80);
    vt.fill('X', 25, 80);
    vt.feed(again);
    expect_shows(vt, f.memory);
    EXPECT_EQ(vt.code_point(7, 40), U'X');
}

TEST(Renderer, PositionsOnlyWhenTheCursorIsElsewhere) {
    struct Row {
        std::vector<int> columns;  ///< cells changed on row 5, each with the same attribute
        std::string_view expected;
    };
    // After a glyph the terminal cursor is one column further on, so from column 10 to 20 the move
    // is 9, and from 1 to 80 it is 78. For a gap of one cell, writing the K again takes one byte
    // where a move would take three.
    const std::vector<Row> rows = {
        {{10, 11, 12}, "\x1b[5;10Hzzz"},
        {{10, 12}, "\x1b[5;10HzKz"},  // a one-cell gap is written again
        {{10, 20}, "\x1b[5;10Hz\x1b[9Cz"},
        {{1, 80}, "\x1b[5Hz\x1b[78Cz"},
    };
    for (const Row& row : rows) {
        Fixture f;
        f.memory.blank_rows(5, 5, 0x07);
        for (int c = 1; c <= 80; ++c) f.memory.put(5, c, 'K', 0x07);
        f.render();
        // Leave the terminal cursor far away.
        f.memory.put(20, 1, 'K', 0x1E);
        f.render();
        // Leaves the pen at 0x07, the attribute of the row 5 cells, so the expected strings need
        // no colour sequence. The cursor is now on row 20, which forces an absolute position
        // first.
        f.memory.put(20, 2, 'K', 0x07);
        f.render();
        for (const int c : row.columns) f.memory.put(5, c, 'z', 0x07);
        const std::string bytes = f.render();
        EXPECT_EQ(bytes, row.expected);

        VtermScreen vt(25, 80);
        // The short strings mean nothing to a new emulator, so everything is sent again to show
        // that the memory is still drawn in full.
        f.renderer.invalidate();
        vt.feed(f.render());
        expect_shows(vt, f.memory);
    }
}

TEST(Renderer, ColoursFollowTheMode) {
    struct Row {
        ColourMode mode;
        std::uint8_t attribute;
        std::string_view sgr;
    };
    // Each sequence starts with 0, so nothing of the earlier pen remains. In `ansi16`, 0x1E has
    // foreground 14, ANSI 11, sent as 93, and background 1, ANSI 4, sent as 44. In monochrome, a
    // low foreground of 1 becomes underline, the intensity bit bold, 0x70 reverse, and bit 7 adds
    // blink.
    const std::vector<Row> rows = {
        {ColourMode::ansi16, 0x1E, "\x1b[0;93;44m"},
        {ColourMode::ansi16, 0x07, "\x1b[0;37;40m"},
        {ColourMode::ansi16, 0x4F, "\x1b[0;97;41m"},
        {ColourMode::ansi16, 0x61, "\x1b[0;34;43m"},
        {ColourMode::ansi16, 0x9E, "\x1b[0;93;44;5m"},
        {ColourMode::ansi16, 0xFF, "\x1b[0;97;47;5m"},
        {ColourMode::truecolor, 0x1E, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
        {ColourMode::truecolor, 0x86, "\x1b[0;38;2;170;85;0;48;2;0;0;0;5m"},
        {ColourMode::monochrome, 0x07, "\x1b[0m"},
        {ColourMode::monochrome, 0x70, "\x1b[0;7m"},
        {ColourMode::monochrome, 0x01, "\x1b[0;4m"},
        {ColourMode::monochrome, 0x09, "\x1b[0;1;4m"},
        {ColourMode::monochrome, 0x0F, "\x1b[0;1m"},
        {ColourMode::monochrome, 0x1E, "\x1b[0;1m"},
        {ColourMode::monochrome, 0xF0, "\x1b[0;7;5m"},
        {ColourMode::monochrome, 0x00, "\x1b[0m"},
    };
    for (const Row& row : rows) {
        Fixture f(row.mode);
        f.memory.put(2, 2, 'a', row.attribute);
        f.memory.put(2, 3, 'b', row.attribute);
        const std::string bytes = f.render();
        // The second cell has the same attribute, so its glyph follows with no further sequence.
        EXPECT_EQ(bytes, "\x1b[2;2H" + std::string(row.sgr) + "ab") << int{row.attribute};
    }
}

TEST(Renderer, Ansi16AndTruecolorShowThePcPalette) {
    // Indexed by PC colour, as 0xRRGGBB. Entry 6 is brown with half the green, not the dark yellow
    // that plain mixing would give.
    const std::vector<std::uint32_t> vga = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (const ColourMode mode : {ColourMode::ansi16, ColourMode::truecolor}) {
        Fixture f(mode);
        // One cell for each pair: the background chooses the row and the foreground the column.
        // Bit 7 stays clear, so nothing blinks.
        for (int fg = 0; fg < 16; ++fg)
            for (int bg = 0; bg < 8; ++bg)
                f.memory.put(1 + bg, 1 + fg, 'c', static_cast<std::uint8_t>(bg << 4 | fg));
        VtermScreen vt(25, 80);
        vt.feed(f.render());
        for (int fg = 0; fg < 16; ++fg)
            for (int bg = 0; bg < 8; ++bg) {
                const VTermScreenCell cell = vt.cell(1 + bg, 1 + fg);
                if (mode == ColourMode::ansi16) {
                    // A `VTermColor` is a union: its kind has to be known before the index or the
                    // RGB members are read.
                    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
                    EXPECT_EQ(cell.fg.indexed.idx, ansi_of_pc[static_cast<std::size_t>(fg)]) << fg;
                    EXPECT_EQ(cell.bg.indexed.idx, ansi_of_pc[static_cast<std::size_t>(bg)]) << bg;
                } else {
                    ASSERT_TRUE(VTERM_COLOR_IS_RGB(&cell.fg));
                    const auto rgb = [](const VTermColor& c) {
                        return std::uint32_t{c.rgb.red} << 16 | std::uint32_t{c.rgb.green} << 8 |
                               c.rgb.blue;
                    };
                    EXPECT_EQ(rgb(cell.fg), vga[static_cast<std::size_t>(fg)]) << fg;
                    EXPECT_EQ(rgb(cell.bg), vga[static_cast<std::size_t>(bg)]) << bg;
                }
            }
    }
}

TEST(Renderer, MonochromeNeverSendsAColour) {
    Fixture f(ColourMode::monochrome);
    // Lays all 256 attributes out 80 to a row; `cell_of` below uses the same formula to find them
    // again. 0x70 is 112, so it lands on row 2, column 33.
    for (int a = 0; a < 256; ++a)
        f.memory.put(1 + a / 80, 1 + a % 80, 'm', static_cast<std::uint8_t>(a));
    const std::string bytes = f.render();
    for (const int p : sgr_parameters(bytes)) {
        // 30 to 49 takes in the basic colours, the extended forms 38 and 48 and the default
        // colours 39 and 49; 90 to 107 takes in the bright ones.
        EXPECT_FALSE(p >= 30 && p <= 49) << p;
        EXPECT_FALSE(p >= 90 && p <= 107) << p;
    }
    VtermScreen vt(25, 80);
    vt.feed(bytes);
    const auto cell_of = [&vt](int attribute) {
        return vt.cell(1 + attribute / 80, 1 + attribute % 80);
    };
    const VTermScreenCell reverse = cell_of(0x70), underline = cell_of(0x01), bold = cell_of(0x0E),
                          blink = cell_of(0x87);
    EXPECT_TRUE(reverse.attrs.reverse);
    EXPECT_TRUE(underline.attrs.underline);
    EXPECT_TRUE(bold.attrs.bold);
    EXPECT_FALSE(bold.attrs.reverse || bold.attrs.underline);
    EXPECT_TRUE(blink.attrs.blink);
}

TEST(Renderer, PenChangesOnlyWhenTheLookChanges) {
    Fixture f;
    f.memory.blank_rows(1, 25, 0x1E);
    const std::string bytes = f.render();
    // One rendition serves all 2000 cells: moving on to the next row must not set the pen again.
    EXPECT_EQ(sgr_parameters(bytes), (std::vector<int>{0, 93, 44}));
    EXPECT_EQ(text_outside_sequences(bytes), std::string(2000, ' '));

    // Attributes that look alike in monochrome share one rendition.
    Fixture mono(ColourMode::monochrome);
    mono.memory.put(1, 1, 'a', 0x07);
    mono.memory.put(1, 2, 'b', 0x17);
    mono.memory.put(1, 3, 'c', 0x02);
    // The renderer has to compare the rendition, not the attribute byte: 0x07, 0x17 and 0x02
    // differ, yet all three are plain text in monochrome.
    EXPECT_EQ(mono.render(), "\x1b[H\x1b[0mabc");
}

TEST(Renderer, EveryGlyphIsUtf8AndNoControlByteReachesTheTerminal) {
    Fixture f;
    for (int b = 0; b < 256; ++b)
        f.memory.put(1 + b / 80, 1 + b % 80, static_cast<std::uint8_t>(b), 0x07);
    const std::string bytes = f.render();
    // Escape sequences contain 0x1B by nature, so they are removed before looking for control
    // bytes that a cell might have let through.
    const std::string text = text_outside_sequences(bytes);
    EXPECT_TRUE(valid_utf8(text));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(byte >= 0x20 && byte != 0x7F) << int{byte};
    }
    VtermScreen vt(25, 80);
    vt.feed(bytes);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(vt.code_point(1 + b / 80, 1 + b % 80),
                  cp437_code_points[static_cast<std::size_t>(b)])
            << b;
}

TEST(Renderer, CursorIsHiddenWhileDrawingAndShownWithItsShape) {
    struct Step {
        std::string_view what;
        CursorView cursor;
        char put;  ///< written at (9, 9) before the render; 0 for nothing
        std::string_view expected;
    };
    // The steps share one renderer, so each expected string depends on all the steps before it.
    // "draw visible" sends no colours because "draw hidden" left the pen at 0x07. Column 81 is
    // held at the last column: from column 4 the move is 76, to column 80.
    const std::vector<Step> steps = {
        {"start visible", {5, 3, true, CursorShape::start}, 0, "\x1b[5;3H\x1b[?25h"},
        {"nothing changed", {5, 3, true, CursorShape::start}, 0, ""},
        {"underline", {5, 3, true, CursorShape::underline}, 0, "\x1b[3 q"},
        {"block, moved", {5, 4, true, CursorShape::block}, 0, "\x1b[C\x1b[1 q"},
        {"hidden", {5, 4, false, CursorShape::block}, 0, "\x1b[?25l"},
        {"draw hidden", {5, 4, false, CursorShape::block}, 'q', "\x1b[9;9H\x1b[0;37;40mq"},
        {"shown again", {5, 4, true, CursorShape::block}, 0, "\x1b[5;4H\x1b[?25h"},
        {"draw visible",
         {5, 4, true, CursorShape::block},
         'p',
         "\x1b[?25l\x1b[9;9Hp\x1b[5;4H\x1b[?25h"},
        {"start shape", {5, 4, true, CursorShape::start}, 0, "\x1b[0 q"},
        {"column 81", {5, 81, true, CursorShape::start}, 0, "\x1b[76C"},
    };
    Renderer renderer(ColourMode::ansi16);
    VideoMemory memory;
    for (const Step& step : steps) {
        if (step.put != 0) memory.put(9, 9, static_cast<std::uint8_t>(step.put), 0x07);
        EXPECT_EQ(renderer.render(memory, step.cursor, full_size), step.expected) << step.what;
    }
}

TEST(Renderer, ATypedCharacterAtTheCursorCostsItsGlyphAlone) {
    struct Put {
        int column;
        std::uint8_t byte;
        std::uint8_t attribute;
    };
    struct Case {
        std::string_view what;
        int cursor_column;  ///< the visible cursor on row 5 before the key
        std::vector<Put> puts;
        CursorView after;
        std::string_view glyph_alone;  ///< empty: the cursor is hidden while drawing
    };
    // The short form needs all of these: one changed cell, right under the visible cursor, in the
    // current pen, with the cursor ending one column to the right in the same shape. Column 79
    // still qualifies. After a glyph in column 80 a terminal's cursor waits at the edge instead of
    // moving on, so it has to be placed explicitly.
    const std::vector<Case> cases = {
        {"a letter", 10, {{10, 'a', 0x1E}}, {5, 11, true, CursorShape::underline}, "a"},
        {"a glyph of two bytes",
         10,
         {{10, 0x82, 0x1E}},
         {5, 11, true, CursorShape::underline},
         "\u00E9"},
        {"column 79", 79, {{79, 'z', 0x1E}}, {5, 80, true, CursorShape::underline}, "z"},
        {"column 80, the cursor goes to the next row",
         80,
         {{80, 'z', 0x1E}},
         {6, 1, true, CursorShape::underline},
         ""},
        {"another colour", 10, {{10, 'a', 0x4F}}, {5, 11, true, CursorShape::underline}, ""},
        {"two cells",
         10,
         {{10, 'a', 0x1E}, {11, 'b', 0x1E}},
         {5, 12, true, CursorShape::underline},
         ""},
        {"a cell away from the cursor",
         10,
         {{12, 'a', 0x1E}},
         {5, 11, true, CursorShape::underline},
         ""},
        {"the cursor stays", 10, {{10, 'a', 0x1E}}, {5, 10, true, CursorShape::underline}, ""},
        {"the cursor changes shape", 10, {{10, 'a', 0x1E}}, {5, 11, true, CursorShape::block}, ""},
    };
    for (const Case& c : cases) {
        Renderer renderer(ColourMode::ansi16);
        VideoMemory memory;
        VtermScreen vt(25, 80);
        // The prompt ends just before the cursor, drawn in the pen the typed text takes.
        for (int column = 1; column < c.cursor_column; ++column) memory.put(5, column, '>', 0x1E);
        memory.blank_rows(6, 6, 0x1E);
        const CursorView before{5, c.cursor_column, true, CursorShape::underline};
        vt.feed(renderer.render(memory, before, full_size));
        for (const Put& put : c.puts) memory.put(5, put.column, put.byte, put.attribute);

        const std::string bytes = renderer.render(memory, c.after, full_size);
        if (c.glyph_alone.empty()) {
            // Every other case uses the full form: hide first, so the cursor is not seen jumping
            // about, then draw, place it and show it.
            EXPECT_TRUE(bytes.starts_with("\x1b[?25l")) << c.what;
            EXPECT_TRUE(bytes.ends_with("\x1b[?25h")) << c.what;
        } else {
            EXPECT_EQ(bytes, c.glyph_alone) << c.what;
        }
        vt.feed(bytes);
        expect_shows(vt, memory);
        // Output of a glyph alone relies on the terminal advancing its own cursor, so the emulator
        // must agree on where it ended up.
        EXPECT_EQ(vt.cursor().row, c.after.row) << c.what;
        EXPECT_EQ(vt.cursor().col, c.after.column) << c.what;
        // The short path has to record the cell and the new cursor position as well, or this
        // render would send them again.
        EXPECT_EQ(renderer.render(memory, c.after, full_size), "") << c.what;
    }
}

TEST(Renderer, ACursorBelowTheTerminalLeavesOnAFreshLineBelowWhatItShows) {
    struct Row {
        TerminalSize size;
        int cursor_row;
        bool scrolls;
    };
    // The cursor row is compared with the terminal height: row 18 on 17 rows is below the terminal
    // and scrolls, while row 17 on 17 rows is still visible and needs nothing.
    const std::vector<Row> rows = {
        {{17, 80}, 24, true},  {{23, 80}, 24, true},  {{24, 80}, 24, false},
        {{25, 80}, 24, false}, {{17, 100}, 18, true}, {{17, 80}, 17, false},
    };
    for (const Row& row : rows) {
        Renderer renderer(ColourMode::ansi16);
        VideoMemory memory;
        fill_pattern(memory);
        VtermScreen vt(row.size.rows, row.size.columns);
        const CursorView cursor{row.cursor_row, 1, true, CursorShape::start};
        vt.feed(renderer.render(memory, cursor, row.size));
        const std::string bytes = renderer.leave_below(cursor, row.size);
        const std::string where =
            std::to_string(row.size.rows) + " rows, cursor on " + std::to_string(row.cursor_row);
        if (!row.scrolls) {
            EXPECT_EQ(bytes, "") << where;
            continue;
        }
        vt.feed(bytes);
        EXPECT_EQ(vt.cursor().row, row.size.rows) << where;
        EXPECT_EQ(vt.cursor().col, 1) << where;
        for (int c = 1; c <= row.size.columns; ++c) {
            ASSERT_EQ(vt.code_point(row.size.rows, c), U' ') << where << ", column " << c;
            // A line scrolled in can take the current background, so the pattern's colours must be
            // reset before the scroll for the fresh line to have the terminal's own.
            VTermColor background = vt.cell(row.size.rows, c).bg;
            ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&background)) << where << ", column " << c;
        }
        // Every row the terminal showed moved up by one: the last of them is intact.
        for (int r = 1; r < row.size.rows; ++r)
            for (int c = 1; c <= screen_columns; ++c)
                ASSERT_EQ(vt.code_point(r, c), cp437_code_points[memory.at(r + 1, c).byte])
                    << where << ", row " << r << " column " << c;
        // What the terminal shows is unknown now: the next render draws everything again.
        EXPECT_GT(renderer.render(memory, cursor, row.size).size(), 1000u) << where;
    }
}

TEST(Renderer, InvalidateAlsoForgetsCursorShapeAndVisibility) {
    Renderer renderer(ColourMode::ansi16);
    VideoMemory memory;
    const CursorView cursor{3, 3, true, CursorShape::underline};
    renderer.render(memory, cursor, full_size);
    renderer.invalidate();
    // Memory is unknown throughout, so only cursor state is sent. Position and shape come before
    // the show sequence, so the cursor never appears in its old place or form.
    EXPECT_EQ(renderer.render(memory, cursor, full_size), "\x1b[3;3H\x1b[3 q\x1b[?25h");
    renderer.invalidate();
    // A hidden cursor needs neither position nor shape; only its visibility has to be stated
    // again.
    EXPECT_EQ(renderer.render(memory, hidden_cursor, full_size), "\x1b[?25l");
}

TEST(Renderer, RandomEditsAndScrollsKeepTheTerminalInStep) {
    // A fixed seed lets a failing run be repeated.
    std::mt19937 random(20240611);
    for (const TerminalSize size :
         {TerminalSize{25, 80}, TerminalSize{24, 80}, TerminalSize{25, 90}}) {
        Renderer renderer(ColourMode::ansi16);
        VideoMemory memory;
        VtermScreen vt(size.rows, size.columns);
        for (int step = 0; step < 300; ++step) {
            const int edits = static_cast<int>(random() % 20);
            for (int e = 0; e < edits; ++e) {
                const int r = 1 + static_cast<int>(random() % 25),
                          c = 1 + static_cast<int>(random() % 80);
                const int length = 1 + static_cast<int>(random() % 12);
                // Both ends are included, so a length of 1 to 12 writes 2 to 13 cells, fewer at
                // the right edge. Three cells in four use 0x1E, which gives runs in one pen
                // between the colour changes.
                for (int k = c; k <= std::min(80, c + length); ++k)
                    memory.put(
                        r, k, static_cast<std::uint8_t>(random() % 256),
                        static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256 : 0x1E));
            }
            // The two scrolls are drawn separately, so now and then both fall before one render,
            // with different fill attributes, after edits that have to move with the rows.
            if (random() % 5 == 0) memory.scroll_text_window_up(0x1E);
            if (random() % 17 == 0) memory.scroll_text_window_up(0x07);
            const CursorView cursor{1 + static_cast<int>(random() % 25),
                                    1 + static_cast<int>(random() % 80), random() % 2 == 0,
                                    CursorShape::underline};
            vt.feed(renderer.render(memory, cursor, size));
            expect_shows(vt, memory, std::min(size.rows, 25), 80);
            // Where a hidden cursor or one outside the terminal rests is up to the renderer, so
            // only a visible one that fits is compared.
            if (cursor.visible && cursor.row <= size.rows && cursor.column <= size.columns) {
                EXPECT_EQ(vt.cursor().row, cursor.row);
                EXPECT_EQ(vt.cursor().col, cursor.column);
            }
            // Stops at the first step that goes wrong: the emulator would stay out of step and
            // each later render would report it again.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(TerminalDisplay, OneWritePerPresentAndNoneWhenNothingChanged) {
    fakes::RecordingTerminal terminal;
    TerminalDisplay display(terminal, ColourMode::ansi16);
    VideoMemory memory;
    memory.blank_rows(1, 25, 0x1E);
    display.present(memory, hidden_cursor);
    // The hide sequence, the colours and all the cells have to arrive together in one write.
    ASSERT_EQ(terminal.writes.size(), 1u);
    EXPECT_NE(terminal.writes[0].find("\x1b[0;93;44m"), std::string::npos);

    display.present(memory, hidden_cursor);
    EXPECT_EQ(terminal.writes.size(), 1u);

    memory.put(3, 3, 'x', 0x1E);
    memory.scroll_text_window_up(0x1E);
    display.present(memory, hidden_cursor);
    // A changed cell and a scroll in the same frame also share one write, so the count rises by
    // one, not two.
    EXPECT_EQ(terminal.writes.size(), 2u);
}

TEST(TerminalDisplay, ARedrawRequestRepaintsEverythingInTheCurrentSize) {
    fakes::RecordingTerminal terminal;
    TerminalDisplay display(terminal, ColourMode::ansi16);
    VideoMemory memory;
    memory.blank_rows(1, 25, 0x07);
    display.present(memory, hidden_cursor);
    const std::string full = terminal.take_output();

    terminal.redraw_requested = true;
    display.present(memory, hidden_cursor);
    // `present` takes the request and clears it; otherwise each later frame would be a full
    // repaint.
    EXPECT_FALSE(terminal.redraw_requested);
    EXPECT_EQ(terminal.take_output(), full);

    // Rows that do not fit are not drawn: 24 rows of 80 spaces.
    terminal.terminal_size = {24, 80};
    terminal.redraw_requested = true;
    display.present(memory, hidden_cursor);
    const std::string clipped = terminal.take_output();
    // Counting spaces in the raw output works because the cursor is hidden: a cursor shape
    // sequence would contain a space of its own.
    EXPECT_EQ(std::count(clipped.begin(), clipped.end(), ' '), 24 * 80);
    // No position on row 25 is sent. The hide sequence does not match, as it has a question mark
    // after the bracket.
    EXPECT_EQ(clipped.find("\x1b[25"), std::string::npos);
}

TEST(TerminalDisplay, BellIsTheBellByte) {
    fakes::RecordingTerminal terminal;
    TerminalDisplay display(terminal, ColourMode::monochrome);
    display.bell();
    // The bell goes out at once in a write of its own, without waiting for a `present`.
    EXPECT_EQ(terminal.writes, std::vector<std::string>{"\a"});
}

}  // namespace
}  // namespace zentu::host
