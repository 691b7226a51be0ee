// The line editor of the dialogue on a real terminal: a long name wrapping onto the next row, the
// terminal's own key sequences editing the name that the conversion then uses, and the key label
// line that Ctrl-T brings at the next screen clear.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogue_steps.hpp"
#include "dialogue_texts.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

const std::string backspace_key = "\x7f";
const std::string home_key = "\x1b[H";
const std::string left_key = "\x1b[D";
const std::string insert_key = "\x1b[2~";
const std::string delete_key = "\x1b[3~";
const std::string ctrl_left_key = "\x1b[1;5D";
const std::string ctrl_t = "\x14";

const std::string input_text = "one line\r\n";
const std::string converted_text = "one line\r\n\f\r\n";

/// Starts the program on `terminal` in `directory` and answers the input prompt with in.txt, up
/// to the new-name prompt waiting for its first key.
::testing::AssertionResult reach_new_name(PtyScreen& terminal, const WorkDir& directory) {
    directory.write("in.txt", input_text);
    terminal.start(zentu_child(directory));
    if (!wait_for_text_at(terminal, 5, 3, texts::input_prompt, {5, 46}))
        return ::testing::AssertionFailure() << "no input prompt:\n" << terminal.dump();
    type(terminal, {"in.txt\r"});
    if (!wait_for_text_at(terminal, 9, 4, texts::new_name_prompt, {9, 62}))
        return ::testing::AssertionFailure() << "no new-name prompt:\n" << terminal.dump();
    return ::testing::AssertionSuccess();
}

/// Waits for the cursor at `cursor` with `text` at (`row`, `column`).
::testing::AssertionResult shows(PtyScreen& terminal, int row, int column, const std::string& text,
                                 Position cursor) {
    if (wait_for_text_at(terminal, row, column, text, cursor)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected \"" << text << "\" at " << row << "," << column << " and the cursor at "
           << cursor.row << "," << cursor.column << "; the cursor is at " << terminal.cursor().row
           << "," << terminal.cursor().column << ", the screen:\n"
           << terminal.dump();
}

TEST(DialogueLineEditor, LongNewNameWrapsAndIsEditedOnTheScreen) {
    const WorkDir directory;
    PtyScreen terminal;
    const termios before = terminal.settings();
    ASSERT_TRUE(reach_new_name(terminal, directory));

    // 19 bytes fill columns 62 to 80; the cursor shows at once on row 10, column 1.
    const std::string nineteen = "abcdefghijklmnopqrs";
    type(terminal, {nineteen});
    ASSERT_TRUE(shows(terminal, 9, 62, nineteen, {10, 1}));
    EXPECT_EQ(terminal.trimmed_row(10), "");
    type(terminal, {"t"});
    ASSERT_TRUE(shows(terminal, 10, 1, "t", {10, 2}));

    // Backspace from the terminal (0x7F) deletes back over the row boundary.
    type(terminal, {backspace_key});
    ASSERT_TRUE(shows(terminal, 9, 62, nineteen, {10, 1}));
    EXPECT_EQ(terminal.trimmed_row(10), "");
    type(terminal, {backspace_key});
    ASSERT_TRUE(shows(terminal, 9, 62, nineteen.substr(0, 18) + " ", {9, 80}));

    // Esc alone erases the whole text.
    type(terminal, {esc_key});
    ASSERT_TRUE(shows(terminal, 9, 62, std::string(19, ' '), {9, 62}));
    EXPECT_EQ(terminal.row_text(9),
              "   " + std::string(texts::new_name_prompt) + std::string(80 - 61, ' '));

    // 255 bytes span rows 9 to 12 and end in column 76; the 256th key only beeps.
    type(terminal, {std::string(255, 'n')});
    ASSERT_TRUE(shows(terminal, 12, 1, std::string(76, 'n') + " ", {12, 77}));
    EXPECT_EQ(terminal.trimmed_row(10), std::string(80, 'n'));
    EXPECT_EQ(terminal.trimmed_row(11), std::string(80, 'n'));
    EXPECT_EQ(std::count(terminal.output().begin(), terminal.output().end(), '\a'), 0);
    type(terminal, {"x"});
    EXPECT_TRUE(terminal.wait_until([](const PtyScreen& screen) {
        return screen.output().find('\a') != std::string::npos;
    })) << "the refused key beeps";
    terminal.settle(200);
    EXPECT_EQ(text_at(terminal, 12, 76, 2), "n ");
    EXPECT_EQ(terminal.cursor(), (Position{12, 77}));

    type(terminal, {esc_key});
    ASSERT_TRUE(shows(terminal, 9, 62, std::string(19, ' '), {9, 62}));
    for (int row = 10; row <= 12; ++row) EXPECT_EQ(terminal.trimmed_row(row), "") << row;

    // The name typed after the erasing is the one the conversion uses.
    type(terminal, {"out.txt\r"});
    ASSERT_TRUE(wait_for_text_at(terminal, 11, 4, texts::menu)) << terminal.dump();
    type(terminal, {"S"});
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    EXPECT_EQ(terminal.trimmed_row(9), "   " + std::string(texts::new_name_prompt) + "out.txt");
    EXPECT_EQ(directory.entries(), (std::vector<std::string>{"in.txt", "out.txt"}));
    EXPECT_EQ(directory.read("out.txt"), converted_text);
    EXPECT_TRUE(same_settings(before, terminal.settings()));
}

TEST(DialogueLineEditor, TerminalKeysEditTheNameTheConversionUses) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        const char* new_name;  ///< what the converted file is called
    };
    const Case cases[] = {
        {"Home, then overwrite", {"abc", home_key, "x"}, "xbc"},
        {"Home, Ins, then insert", {"abc", home_key, insert_key, "x"}, "xabc"},
        {"Left twice, Del", {"abcd", left_key, left_key, delete_key}, "abd"},
        {"Backspace", {"abc", backspace_key, "d"}, "abd"},
        {"Esc, then a new name", {"wrong", esc_key, "new"}, "new"},
        {"Ctrl-Left to the word, overwrite", {"one-two", ctrl_left_key, "X"}, "one-Xwo"},
        {"Ctrl-T changes nothing in the text", {"ab", ctrl_t, "c"}, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkDir directory;
        PtyScreen terminal;
        const termios before = terminal.settings();
        ASSERT_TRUE(reach_new_name(terminal, directory));
        type(terminal, c.keys);
        type(terminal, {"\r"});
        ASSERT_TRUE(wait_for_text_at(terminal, 11, 4, texts::menu)) << terminal.dump();
        EXPECT_EQ(terminal.trimmed_row(9),
                  "   " + std::string(texts::new_name_prompt) + c.new_name);
        type(terminal, {"s"});
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
        std::vector<std::string> expected = {"in.txt", c.new_name};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(directory.entries(), expected);
        EXPECT_EQ(directory.read(c.new_name), converted_text);
        EXPECT_TRUE(same_settings(before, terminal.settings()));
    }
}

TEST(DialogueKeyLabels, CtrlTDrawsTheKeyNumbersAtTheNextScreenClear) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;  ///< typed before the missing name
        bool labels;
    };
    const Case cases[] = {
        {"Ctrl-T once", {ctrl_t}, true},
        {"Ctrl-T while typing", {"miss", ctrl_t}, true},
        {"Ctrl-T twice", {ctrl_t, "x", ctrl_t}, false},
    };
    const CellColour blue = pc_colour(1, ColourKind::ansi16);
    const CellColour yellow = pc_colour(14, ColourKind::ansi16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkDir directory;
        PtyScreen terminal;
        const termios before = terminal.settings();
        terminal.start(zentu_child(directory));
        ASSERT_TRUE(wait_for_text_at(terminal, 5, 3, texts::input_prompt, {5, 46}))
            << terminal.dump();
        type(terminal, c.keys);
        type(terminal, {"ing.txt\r"});
        ASSERT_TRUE(wait_for_text_at(terminal, 9, 4, texts::refusal)) << terminal.dump();
        EXPECT_EQ(terminal.trimmed_row(25), "") << "nothing changes before the next clear";

        // Enter ends the pause and is then the empty name: the screen is cleared and the
        // program says goodbye.
        type(terminal, {"\r"});
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
        EXPECT_EQ(terminal.trimmed_row(9), "") << "the screen was cleared again";
        EXPECT_EQ(terminal.trimmed_row(23), "   " + std::string(texts::goodbye));
        EXPECT_EQ(terminal.row_text(25), c.labels ? texts::key_label_row() : std::string(80, ' '));
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(terminal.cell(25, column).background, blue) << "column " << column;
        if (c.labels) {
            for (int column : {1, 9, 41, 73, 74})
                EXPECT_EQ(terminal.cell(25, column).foreground, yellow) << "column " << column;
        }
        EXPECT_EQ(terminal.cursor(), (Position{24, 1}));
        EXPECT_TRUE(same_settings(before, terminal.settings()));
        EXPECT_EQ(directory.entries(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace zentu::e2e
