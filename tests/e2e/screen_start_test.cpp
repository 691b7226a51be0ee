// The program's first output on a terminal that already shows text: nothing is cleared, the text
// continues at the terminal's cursor, and a cursor on the bottom row scrolls the text window once.
// Answers to the start's queries that come only after the first prompt are never typed.

#include <gtest/gtest.h>

#include <string>

#include "dialogue_steps.hpp"
#include "dialogue_texts.hpp"
#include "driver_script.hpp"
#include "pty_vterm.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

/// Rows 1 to `rows` of earlier output, "hello world 1" and so on, the cursor after the last one.
std::string earlier_lines(int rows) {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
        if (row > 1) text += "\r\n";
        text += "hello world " + std::to_string(row);
    }
    return text;
}

TEST(ScreenStart, WritesOverEarlierTextWithoutClearing) {
    const DriverScript script("text \"AB\"\nlocate 2 7\ntext \"WXYZ\"\n");
    PtyScreen terminal;
    terminal.feed(earlier_lines(6) + "\x1b[6;4H");
    terminal.start(script.child());
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

    EXPECT_EQ(terminal.trimmed_row(1), "hello world 1");
    EXPECT_EQ(terminal.trimmed_row(2), "hello WXYZd 2");
    EXPECT_EQ(terminal.trimmed_row(3), "hello world 3");
    EXPECT_EQ(terminal.trimmed_row(5), "hello world 5");
    EXPECT_EQ(terminal.trimmed_row(6), "helAB world 6") << "the first output starts at the cursor";
    EXPECT_EQ(terminal.trimmed_row(7), "");
    EXPECT_EQ(terminal.cursor(), (Position{2, 11}));
    EXPECT_NE(terminal.output().find("\x1b[6n"), std::string::npos) << "the start cursor is asked";

    // Written cells carry the start colours, light grey on black; the others were never drawn.
    for (Position written : {Position{6, 4}, Position{6, 5}, Position{2, 7}, Position{2, 10}}) {
        const CellView cell = terminal.cell(written.row, written.column);
        EXPECT_EQ(cell.foreground, pc_colour(7, ColourKind::ansi16));
        EXPECT_EQ(cell.background, pc_colour(0, ColourKind::ansi16));
    }
    for (Position kept : {Position{6, 3}, Position{6, 6}, Position{2, 6}, Position{2, 11}})
        EXPECT_EQ(terminal.cell(kept.row, kept.column).foreground.kind,
                  CellColour::Kind::terminal_default);
}

TEST(ScreenStart, CursorOnTheBottomRowScrollsTheTextWindowOnce) {
    struct Case {
        const char* name;
        bool answers;
        int first_column;  ///< where the first text lands on row 24
    };
    const Case cases[] = {
        {"cursor reported on row 25", true, 15},
        {"no answer to the cursor query", false, 1},
    };
    const DriverScript script("text \"X\"\ntext \"Y\"\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyScreen terminal;
        terminal.feed(earlier_lines(25));  // the cursor stays on row 25, column 15
        terminal.set_answers_queries(c.answers);
        terminal.start(script.child());
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

        for (int row = 1; row <= 23; ++row)
            EXPECT_EQ(terminal.trimmed_row(row), "hello world " + std::to_string(row + 1));
        const std::string written = std::string(static_cast<std::size_t>(c.first_column - 1), ' ');
        EXPECT_EQ(terminal.trimmed_row(24), written + "XY") << "scrolled in blank, then written";
        EXPECT_EQ(terminal.trimmed_row(25), "hello world 25") << "the bottom row does not move";
        EXPECT_EQ(terminal.cell(24, 80).background, pc_colour(0, ColourKind::ansi16))
            << "the row scrolled in is painted";
        EXPECT_EQ(terminal.cursor(), (Position{24, c.first_column + 2}));
    }
}

TEST(ScreenStart, AnswersThatComeAfterThePromptAreActedOnAndNeverTyped) {
    const WorkDir directory;
    PtyScreen terminal;
    terminal.set_answers_queries(false);
    const termios before = terminal.settings();
    terminal.start(zentu_child(directory, {{"TERM", "xterm"}}));
    ASSERT_TRUE(wait_for_text_at(terminal, 5, 3, texts::input_prompt, {5, 46})) << terminal.dump();
    EXPECT_EQ(terminal.kitty_pushes(), 0);

    // The cursor report (in the shape of Ctrl-F3), the kitty flags, xterm's modifyOtherKeys 2 and
    // the device attributes, then a, b and the byte 8 that is Ctrl-Backspace at that level.
    terminal.send_keys("\x1b[1;5R\x1b[?0u\x1b[>4;2m\x1b[?62;22c");
    terminal.send_keys("ab\x08");
    EXPECT_TRUE(wait_for_text_at(terminal, 5, 46, "ab\u2302 ", {5, 49})) << terminal.dump();
    EXPECT_EQ(terminal.kitty_pushes(), 1) << "the kitty keyboard protocol is switched on";

    type(terminal, {esc_key, "\r"});
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    EXPECT_EQ(terminal.kitty_pops(), 1);
    EXPECT_TRUE(same_settings(before, terminal.settings()));
}

}  // namespace
}  // namespace zentu::e2e
