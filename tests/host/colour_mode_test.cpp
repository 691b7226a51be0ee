/*
 * Checks how the environment and the terminal description settle the colour mode, and which port
 * byte goes with each mode. The choice takes its inputs as arguments, so the table can cover them
 * without touching the real environment. The terminal descriptions are looked up separately, in
 * the second test.
 */
#include "host/screen/colour_mode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace zentu::host {
namespace {

TEST(ColourMode, ChosenFromTheEnvironment) {
    struct Row {
        const char* no_color;
        const char* term;
        const char* colorterm;
        ColourMode expected;
        // Rows that leave this out stand for a terminal without a known description, which still
        // gets 16 colours.
        std::optional<int> terminfo_colours = std::nullopt;
    };
    // The order of precedence shows in the rows: a non-empty NO_COLOR wins, then a missing, empty
    // or "dumb" TERM, then COLORTERM, then the described colours. So vt100 with -1 is monochrome,
    // but truecolor in COLORTERM overrides that.
    const std::vector<Row> rows = {
        {nullptr, "xterm-256color", nullptr, ColourMode::ansi16},
        {nullptr, "xterm", "truecolor", ColourMode::truecolor},
        {nullptr, "xterm", "24bit", ColourMode::truecolor},
        {nullptr, "xterm", "yes", ColourMode::ansi16},
        {nullptr, "xterm", "", ColourMode::ansi16},
        {"", "linux", nullptr, ColourMode::ansi16},  // an empty NO_COLOR does not count
        {"1", "xterm", "truecolor", ColourMode::monochrome},
        {nullptr, nullptr, "truecolor", ColourMode::monochrome},
        {nullptr, "", nullptr, ColourMode::monochrome},
        {nullptr, "dumb", "truecolor", ColourMode::monochrome},
        {nullptr, "vt100", nullptr, ColourMode::monochrome, -1},
        {nullptr, "vt100", "truecolor", ColourMode::truecolor, -1},
        {nullptr, "xterm", nullptr, ColourMode::ansi16, 8},
        {nullptr, "wyse", nullptr, ColourMode::monochrome, 2},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(colour_mode_from_environment(row.no_color, row.term, row.colorterm,
                                               row.terminfo_colours),
                  row.expected)
            << (row.no_color ? row.no_color : "-") << " " << (row.term ? row.term : "-") << " "
            << (row.colorterm ? row.colorterm : "-");
    }
}

TEST(ColourMode, ReadsTheColoursOfTheTerminalDescription) {
    EXPECT_EQ(terminfo_colours("xterm-256color"), 256);
    // A description that names no colours gives -1, while an unknown terminal gives no value; the
    // mode choice treats the two differently.
    EXPECT_EQ(terminfo_colours("vt100"), -1);
    EXPECT_EQ(terminfo_colours("no-such-terminal-description"), std::nullopt);
    EXPECT_EQ(video_port_byte(ColourMode::monochrome), 0xB4);
    EXPECT_EQ(video_port_byte(ColourMode::ansi16), 0xD4);
    EXPECT_EQ(video_port_byte(ColourMode::truecolor), 0xD4);
}

}  // namespace
}  // namespace zentu::host
