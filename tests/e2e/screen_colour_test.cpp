// The screen's colours on a real terminal: yellow on blue after a clear, and none at all when the
// environment asks for no colour.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver_script.hpp"
#include "pty_vterm.hpp"

namespace zentu::e2e {
namespace {

// Runs driver scripts on a PtyScreen and checks the colours that arrive. The first test compares
// all 80x25 cells with the expected glyph and background for each colour environment. The second
// sets NO_COLOR and looks both at the cells and at the raw SGR parameters in the output. Both
// build on this banner, which is printed by the script and then compared with row 2.
const std::string banner = "       -=-=-=-=  ZENTU 1.1: Adds form feeds every 59 lines =-=-=-=-";

/// Every parameter of every select-graphic-rendition sequence in `bytes`.
std::vector<int> sgr_parameters(const std::string& bytes) {
    // Splits at semicolons only. An empty parameter counts as 0, and stoi stops at a colon, so
    // "4:3" gives 4.
    std::vector<int> parameters;
    const std::regex sgr("\x1b\\[([0-9;:]*)m");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
         it != std::sregex_iterator(); ++it) {
        std::stringstream list((*it)[1].str());
        std::string parameter;
        while (std::getline(list, parameter, ';'))
            parameters.push_back(parameter.empty() ? 0 : std::stoi(parameter));
    }
    return parameters;
}

// The empty line leaves row 1 blank, puts the banner on row 2 and the cursor on row 3. It must
// stay below banner, since globals are initialised in order of definition.
const std::string banner_script = "color 14 1\ncls\nline \"\"\nline \"" + banner + "\"\n";

TEST(ScreenColour, ClearAfterYellowOnBlueTurnsTheWholeScreenBlue) {
    struct Case {
        const char* name;
        Environment environment;
        ColourKind kind;
    };
    const Case cases[] = {
        {"ansi", {}, ColourKind::ansi16},
        {"truecolor", {{"COLORTERM", "truecolor"}}, ColourKind::truecolor},
        {"24bit", {{"COLORTERM", "24bit"}}, ColourKind::truecolor},
    };
    const DriverScript script(banner_script);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyScreen terminal;
        // Gives the clear something to erase: row 1 must come out blank.
        terminal.feed("text of an earlier program\r\n");
        terminal.start(script.child(c.environment));
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

        const CellColour blue = pc_colour(1, c.kind);
        const CellColour yellow = pc_colour(14, c.kind);
        int wrong_cells = 0;
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                const CellView cell = terminal.cell(row, column);
                // The banner is 67 characters long, so columns 68 to 80 of row 2 must be blank and
                // blue like the other rows.
                const bool in_banner = row == 2 && column <= static_cast<int>(banner.size());
                const char32_t glyph =
                    in_banner ? static_cast<char32_t>(banner[static_cast<std::size_t>(column - 1)])
                              : U' ';
                if (cell.background != blue || cell.glyph != glyph) {
                    // Only the first five wrong cells are reported one by one, as a failed clear
                    // could give 2000; the count goes on for the check below.
                    if (++wrong_cells <= 5)
                        ADD_FAILURE() << "cell " << row << "," << column << ": background "
                                      << describe(cell.background) << ", glyph U+" << std::hex
                                      << static_cast<unsigned>(cell.glyph);
                }
                // Blank cells are left out, because a space shows no foreground.
                if (in_banner) {
                    EXPECT_EQ(cell.foreground, yellow) << "column " << column;
                }
            }
        }
        EXPECT_EQ(wrong_cells, 0) << terminal.dump();
        EXPECT_EQ(terminal.cursor(), (Position{3, 1}));
        EXPECT_TRUE(terminal.cursor_visible());
    }
}

TEST(ScreenColour, NoColorSendsNoColourButTheText) {
    // The second colour selection comes after the clear, so a later change of colour is covered
    // too. Column 5 accounts for the four leading blanks expected in row 10.
    const DriverScript script(banner_script + "locate 10 5\ncolor 4 2\ntext \"red on green\"\n");
    PtyScreen terminal;
    terminal.start(script.child({{"NO_COLOR", "1"}}));
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

    EXPECT_EQ(terminal.trimmed_row(2), banner);
    EXPECT_EQ(terminal.trimmed_row(10), "    red on green");
    int coloured_cells = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const CellView cell = terminal.cell(row, column);
            if (cell.foreground.kind != CellColour::Kind::terminal_default ||
                cell.background.kind != CellColour::Kind::terminal_default)
                ++coloured_cells;
        }
    EXPECT_EQ(coloured_cells, 0);
    // Colours use 30 to 49 and 90 to 107, with 38 and 48 opening the extended forms. The raw bytes
    // are searched because a colour set and reset before any text would leave no trace in the
    // cells.
    for (int parameter : sgr_parameters(terminal.output()))
        EXPECT_TRUE(parameter < 30 || (parameter > 49 && parameter < 90) || parameter > 107)
            << "colour parameter " << parameter;
}

}  // namespace
}  // namespace zentu::e2e
