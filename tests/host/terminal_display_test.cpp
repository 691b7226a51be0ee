/*
 * Checks how the contents of video memory become terminal output, using a terminal that records
 * each write. A display compares what it is given with what it showed last, so each test keeps one
 * display over several calls of `present`. Output must come as one write or none, and a redraw
 * request on the terminal makes the next `present` paint everything again.
 */
#include "host/screen/terminal_display.hpp"

#include <gtest/gtest.h>

#include "support/recording_terminal.hpp"

namespace zentu::host {
namespace {

constexpr CursorView hidden_cursor{1, 1, false, CursorShape::start};

TEST(TerminalDisplay, OneWritePerPresentAndNoneWhenNothingChanged) {
    fakes::RecordingTerminal terminal;
    TerminalDisplay display(terminal, ColourMode::ansi16);
    VideoMemory memory;
    memory.blank_rows(1, 25, 0x1E);
    display.present(memory, hidden_cursor);
    ASSERT_EQ(terminal.writes.size(), 1u);
    // Attribute 0x1E is colour 14 on colour 1: bright yellow (93) on blue (44).
    EXPECT_NE(terminal.writes[0].find("\x1b[0;93;44m"), std::string::npos);

    display.present(memory, hidden_cursor);
    EXPECT_EQ(terminal.writes.size(), 1u);

    // Two changes before one `present`, which must still come out as a single write.
    memory.put(3, 3, 'x', 0x1E);
    memory.scroll_text_window_up(0x1E);
    display.present(memory, hidden_cursor);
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
    EXPECT_FALSE(terminal.redraw_requested);
    // Equal to the very first output, so the repaint relies on nothing that is already on the
    // screen.
    EXPECT_EQ(terminal.take_output(), full);

    // Rows that do not fit are not drawn: 24 rows of 80 spaces.
    terminal.terminal_size = {24, 80};
    terminal.redraw_requested = true;
    display.present(memory, hidden_cursor);
    const std::string clipped = terminal.take_output();
    // Every cell is blank, so the spaces count the drawn cells: 24 * 80 = 1920, where 25 rows
    // would give 2000.
    EXPECT_EQ(std::count(clipped.begin(), clipped.end(), ' '), 24 * 80);
    // No move to row 25. The sequences that show or hide the cursor have a `?` before their 25 and
    // do not match.
    EXPECT_EQ(clipped.find("\x1b[25"), std::string::npos);
}

TEST(TerminalDisplay, BellIsTheBellByte) {
    fakes::RecordingTerminal terminal;
    TerminalDisplay display(terminal, ColourMode::monochrome);
    display.bell();
    EXPECT_EQ(terminal.writes, std::vector<std::string>{"\a"});
}

}  // namespace
}  // namespace zentu::host
