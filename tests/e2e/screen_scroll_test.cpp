// Wrapping and scrolling as a terminal shows them, on the standard 80 x 25 terminal, on a clipped
// 80 x 24 one and on a larger one.

#include <gtest/gtest.h>

#include <string>

#include "driver_script.hpp"
#include "pty_vterm.hpp"

namespace zentu::e2e {
namespace {

std::string full_row(char c) {
    return std::string(80, c);
}

struct Size {
    int rows;
    int columns;
};

// The last command scrolls once, so text placed on rows 2 to 24 is expected one row higher: the B
// row drawn on row 10 is found on row 9. Z wraps from the full row 23 to row 24, "tail" joins it
// from column 2, and the line end then lifts "Ztail" to row 23.
TEST(ScreenScroll, PendingWrapAndLineEndOnTheLastTextRow) {
    const std::string script =
        "color 14 1\ncls\n"
        "locate 1 1\ntext \"first row\"\n"
        "locate 2 1\ntext \"second row\"\n"
        // A row filled to column 80 with a line end advances exactly one row.
        "locate 10 1\nline \"" +
        full_row('B') +
        "\"\ntext \"after B\"\n"
        // 80 characters leave the wrap pending; the 81st lands on the next row.
        "locate 23 1\ntext \"" +
        full_row('A') +
        "\"\ntext \"Z\"\n"
        "locate 25 1\ntext \"bottom row\"\n"
        // A line end on row 24 scrolls rows 1 to 24 only.
        "locate 24 2\nline \"tail\"\n";
    const DriverScript driver(script);
    // On 24 rows the text for row 25 has nowhere to show, and all other expectations stay the
    // same.
    for (const Size size : {Size{25, 80}, Size{24, 80}}) {
        SCOPED_TRACE("terminal rows " + std::to_string(size.rows));
        PtyScreen terminal(size.rows, size.columns);
        terminal.start(driver.child());
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

        EXPECT_EQ(terminal.trimmed_row(1), "second row") << terminal.dump();
        EXPECT_EQ(terminal.trimmed_row(9), full_row('B'));
        EXPECT_EQ(terminal.trimmed_row(10), "after B");
        EXPECT_EQ(terminal.trimmed_row(22), full_row('A'));
        EXPECT_EQ(terminal.trimmed_row(23), "Ztail");
        EXPECT_EQ(terminal.trimmed_row(24), "");
        if (size.rows == 25) {
            EXPECT_EQ(terminal.trimmed_row(25), "bottom row");
        }
        // Checked cell by cell because trimmed text cannot tell a painted blank from an untouched
        // one.
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(terminal.cell(24, column).background, pc_colour(1, ColourKind::ansi16))
                << "the new row 24 is blank in the fill colour, column " << column;
        EXPECT_EQ(terminal.cursor(), (Position{24, 1}));
    }
}

// The terminal is filled with dots first, so a cell the driver wrongly touches outside its 80 x 25
// grid shows as a missing dot. Writing E and F in column 80 only leaves a wrap pending, and the
// next locate must drop it: a scroll would move "second row" off row 2.
TEST(ScreenScroll, DrawsOnlyInsideTheGridAndTheTerminal) {
    const DriverScript driver(
        "color 14 1\ncls\n"
        "locate 2 1\ntext \"second row\"\n"
        "locate 24 1\ntext \"row 24\"\n"
        "locate 24 80\ntext \"E\"\n"
        "locate 25 1\ntext \"row 25\"\n"
        "locate 25 80\ntext \"F\"\n"
        "locate 3 5\n");
    for (const Size size : {Size{24, 80}, Size{25, 80}, Size{26, 100}}) {
        SCOPED_TRACE("terminal " + std::to_string(size.rows) + "x" + std::to_string(size.columns));
        PtyScreen terminal(size.rows, size.columns);
        std::string dots;
        // Each row is addressed on its own, so the fill does not rely on wrapping, and nothing is
        // printed after the last cell that could scroll the screen.
        for (int row = 1; row <= size.rows; ++row)
            dots += "\x1b[" + std::to_string(row) + "H" +
                    std::string(static_cast<std::size_t>(size.columns), '.');
        terminal.feed(dots + "\x1b[1;1H");
        terminal.start(driver.child());
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

        for (int row = 1; row <= size.rows; ++row) {
            std::string expected;
            if (row <= 25) {
                expected = full_row(' ');
                if (row == 2) expected.replace(0, 10, "second row");
                // Six characters, 73 spaces and the letter make exactly 80 columns.
                if (row == 24) expected = "row 24" + std::string(73, ' ') + "E";
                if (row == 25) expected = "row 25" + std::string(73, ' ') + "F";
            }
            // Changes nothing at 80 columns; at 100 it adds the 20 dots right of the grid, and row
            // 26, still empty here, becomes 100 dots.
            expected.resize(static_cast<std::size_t>(size.columns), '.');
            EXPECT_EQ(terminal.row_text(row), expected) << "row " << row;
        }
        EXPECT_EQ(terminal.cell(24, 80).background, pc_colour(1, ColourKind::ansi16));
        // The dots were fed without a colour, so a default background at column 81 shows that the
        // fill of cls stopped at column 80.
        if (size.columns > 80) {
            EXPECT_EQ(terminal.cell(1, 81).background.kind, CellColour::Kind::terminal_default);
        }
        EXPECT_EQ(terminal.cursor(), (Position{3, 5}));
        EXPECT_TRUE(terminal.cursor_visible());
    }
}

}  // namespace
}  // namespace zentu::e2e
