// The line editor: its key table, insert mode, the word moves, the length limit and the echo of
// every change on the screen, including the wrap after column 80.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard_harness.hpp"

namespace zentu::console {
namespace {

using std::string;

// Runs each key sequence on a fresh editor and compares text, index, insert mode, row 5, the
// cursor and the bell count. The letter typed after a key shows what that key left behind: with
// "abc", Home and "x", overwrite gives "xbc" and insert gives "xabc".
TEST(LineEditor, KeysEditTheTextAndTheScreenFollows) {
    struct Case {
        const char* name;
        Keys keys;
        string text;
        std::size_t index;
        bool insert = false;
        // Left empty, the cells are compared with the text itself. A case that shortens the text
        // spells out the trailing blanks, so "bc " for the text "bc" proves that the vacated
        // column 3 was wiped and not left showing the old "c".
        string cells = "";  ///< row 5 from column 1 when it differs from `text`
    };
    const std::vector<Case> cases{
        {"overwrite at Home", keys_of({"abc", pc::home, "x"}), "xbc", 1},
        {"insert at Home", keys_of({"abc", pc::home, pc::ins, "x"}), "xabc", 1, true},
        {"Home switches insert off", keys_of({pc::ins, "abc", pc::home, "x"}), "xbc", 1},
        {"Backspace at index 0 deletes under the cursor", keys_of({"abc", pc::home, pc::backspace}),
         "bc", 0, false, "bc "},
        {"Backspace deletes left, the rest closes up",
         keys_of({"abcd", pc::left, pc::left, pc::backspace}), "acd", 1, false, "acd "},
        {"Backspace on the empty text", keys_of({pc::backspace}), "", 0},
        {"Backspace keeps insert mode", keys_of({"ab", pc::ins, pc::backspace, "x"}), "ax", 2,
         true},
        {"Right at the end types a space", keys_of({"abc", pc::right}), "abc ", 4},
        {"Right inside the text only moves", keys_of({"abc", pc::home, pc::right}), "abc", 1},
        {"Left at index 0 does nothing", keys_of({"ab", pc::home, pc::left}), "ab", 0},
        {"End", keys_of({"abc", pc::home, pc::end, "x"}), "abcx", 4},
        {"End switches insert off", keys_of({"abc", pc::home, pc::ins, pc::end, pc::home, "x"}),
         "xbc", 1},
        {"Del under the cursor", keys_of({"abc", pc::home, pc::del}), "bc", 0, false, "bc "},
        {"Del at the end does nothing", keys_of({"abc", pc::del}), "abc", 3},
        {"Del keeps insert mode", keys_of({"abc", pc::home, pc::ins, pc::del, "x"}), "xbc", 1,
         true},
        {"Esc erases everything", keys_of({"abc", pc::left, pc::esc}), "", 0, false, "   "},
        {"Ctrl-U is Esc", keys_of({"abc", pc::ctrl('U')}), "", 0, false, "   "},
        {"Ctrl-End erases to the end",
         keys_of({"abcdef", pc::home, pc::right, pc::right, pc::ctrl_end}), "ab", 2, false,
         "ab    "},
        {"Ctrl-E is Ctrl-End", keys_of({"abcdef", pc::left, pc::ctrl('E')}), "abcde", 5, false,
         "abcde "},
        {"Tab from index 0", keys_of({pc::tab}), string(8, ' '), 8},
        {"Tab to the next multiple of 8", keys_of({"ab", pc::tab, "x"}),
         "ab" + string(6, ' ') + "x", 9},
        {"Tab from a multiple of 8", keys_of({"abcdefgh", pc::tab}), "abcdefgh" + string(8, ' '),
         16},
        {"Tab overwrites", keys_of({"abcdefghij", pc::home, pc::right, pc::tab}),
         "a" + string(7, ' ') + "ij", 8},
        {"Tab inserts and keeps insert mode",
         keys_of({"abc", pc::home, pc::right, pc::ins, pc::tab}), "a" + string(7, ' ') + "bc", 8,
         true},
        {"Ins twice is overwrite again", keys_of({"abc", pc::home, pc::ins, pc::ins, "x"}), "xbc",
         1},
        {"Ctrl-R is Ins", keys_of({"abc", pc::home, pc::ctrl('R'), "x"}), "xabc", 1, true},
        {"Ctrl-K is Home, Ctrl-N is End", keys_of({"abc", pc::ctrl('K'), "x", pc::ctrl('N'), "y"}),
         "xbcy", 4},
        {"Ctrl-] is Left, Ctrl-\\ is Right",
         keys_of({"abc", host::PcKey{29, 0}, host::PcKey{29, 0}, host::PcKey{28, 0}, "x"}), "abx",
         3},
        {"Ctrl-J does nothing but switches insert off",
         keys_of({"abc", pc::home, pc::ins, pc::ctrl('J'), "x"}), "xbc", 1},
        {"Ctrl-A and Ctrl-Backspace type their codes",
         keys_of({"a", pc::ctrl('A'), host::PcKey{127, 14}}), "a\x01\x7f", 3},
        {"bytes above 127 are typed", keys_of({"\x82\xe1"}), "\x82\xe1", 2},
        {"F1 and Alt-Backspace do nothing", keys_of({"ab", pc::f1, pc::alt_backspace}), "ab", 2},
        {"Ctrl-T only switches the key labels", keys_of({"ab", pc::ctrl_t, "c"}), "abc", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps insert mode, old cells and bells from leaking into the
        // next one.
        EditorHarness h(5, 1);
        h.press(c.keys);
        EXPECT_EQ(h.editor.text(), c.text);
        EXPECT_EQ(h.editor.cursor_index(), c.index);
        EXPECT_EQ(h.editor.insert_mode(), c.insert);
        const string cells = c.cells.empty() ? c.text : c.cells;
        EXPECT_EQ(h.screen.text(5, 1, static_cast<int>(cells.size())), cells);
        // The text starts in column 1 and the longest case ends at index 16, so the column is the
        // index plus one and no wrap enters into it.
        EXPECT_EQ(h.screen.cursor(), (Position{5, 1 + static_cast<int>(c.index)}));
        // Keys that find nothing to do, such as Left at index 0 or Del at the end, must stay
        // silent as well; the beep is kept for refused input and the keys of the beep table
        // further down.
        EXPECT_EQ(h.screen.display.bells, 0);
    }
}

// A word starts at a letter or digit that follows some other byte, so the full stop splits
// "foo.bar" and the digit in "b9z" does not. With no further word, Ctrl-Right goes to the end of
// the text and Ctrl-Left to index 0.
TEST(LineEditor, WordMovesStopAtLettersAndDigitsOnly) {
    struct Case {
        const char* name;
        string text;
        host::PcKey key;
        std::vector<std::size_t> stops;  ///< the index after each press, from the start key
    };
    // "foo.bar  b9z" : words start at 0, 4 and 9.
    const string text = "foo.bar  b9z";
    // A repeated last stop (12, 12 or 0, 0) presses the key once more at the edge, where the index
    // must hold. The text with byte 0x82 is written as two literals because "b" is a hexadecimal
    // digit and would otherwise be read as part of the escape. "..," has no word at all, so the
    // move ends at its length, 3.
    const std::vector<Case> cases{
        {"Ctrl-Right from the start", text, pc::ctrl_right, {4, 9, 12, 12}},
        {"Ctrl-F is Ctrl-Right", text, pc::ctrl('F'), {4, 9, 12}},
        {"Ctrl-Left from the end", text, pc::ctrl_left, {9, 4, 0, 0}},
        {"Ctrl-B is Ctrl-Left", text, pc::ctrl('B'), {9, 4, 0}},
        {"bytes above 127 separate words",
         "a\x82"
         "b",
         pc::ctrl_right,
         {2, 3}},
        {"punctuation only", "..,", pc::ctrl_right, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(5, 1);
        h.editor.type(c.text);
        // Typing leaves the cursor at the end, which is where the leftward cases start; the
        // rightward ones need Home first to start from index 0.
        const bool rightwards = c.key == pc::ctrl_right || c.key == pc::ctrl('F');
        if (rightwards) h.editor.press(pc::home);
        for (std::size_t stop : c.stops) {
            h.editor.press(c.key);
            EXPECT_EQ(h.editor.cursor_index(), stop);
            EXPECT_EQ(h.screen.cursor(), (Position{5, 1 + static_cast<int>(stop)}));
        }
        // A word move must leave the text as it was, even where it passes over spaces and
        // punctuation.
        EXPECT_EQ(h.editor.text(), c.text);
    }
}

// Ctrl-Right takes the cursor from 0 to 3, and "x" then replaces the "c". Had insert mode survived
// the move, the text would be "ab xcd".
TEST(LineEditor, WordMovesSwitchInsertOff) {
    EditorHarness h(5, 1);
    h.press(keys_of({"ab cd", pc::home, pc::ins, pc::ctrl_right, "x"}));
    EXPECT_EQ(h.editor.text(), "ab xd");
}

TEST(LineEditor, TypingAfterThe58BytePromptWrapsAtColumn80) {
    const string prompt = "Enter NEW file name (the one which will have form feeds): ";
    // Every column below is worked out from this length, so a changed prompt stops the test here
    // instead of failing further down with puzzling positions.
    ASSERT_EQ(prompt.size(), 58u);
    // The prompt fills columns 4 to 61, which leaves columns 62 to 80, or 19 bytes, for the text
    // on row 9.
    EditorHarness h(9, 4, prompt);
    EXPECT_EQ(h.screen.cursor(), (Position{9, 62})) << "typing starts after the prompt";
    // One byte short of the row's room: 62 + 18 = 80, so the cursor stands in the last column
    // without having wrapped.
    h.press(keys_of({string(18, 'a')}));
    EXPECT_EQ(h.screen.cursor(), (Position{9, 80}));
    h.press(keys_of({"b"}));
    EXPECT_EQ(h.screen.text(9, 80, 1), "b") << "the 19th byte in column 80";
    EXPECT_EQ(h.screen.cursor(), (Position{10, 1})) << "the cursor shows on the next row at once";
    h.press(keys_of({"c"}));
    EXPECT_EQ(h.screen.text(10, 1, 1), "c") << "the 20th byte";
    EXPECT_EQ(h.screen.cursor(), (Position{10, 2}));

    // Moving back over the wrap goes from column 1 to column 80 of the row above.
    h.press(keys_of({pc::left}));
    // The cursor stood in column 2 after the "c", so the first Left stays on row 10 and the second
    // is the one that crosses the wrap.
    EXPECT_EQ(h.screen.cursor(), (Position{10, 1}));
    h.press(keys_of({pc::left}));
    EXPECT_EQ(h.screen.cursor(), (Position{9, 80}));
    h.press(keys_of({pc::right}));
    EXPECT_EQ(h.screen.cursor(), (Position{10, 1}));
    h.press(keys_of({pc::home}));
    // Home leads back to the first byte of the text, across the wrap and right of the prompt, not
    // to the start of a screen row.
    EXPECT_EQ(h.screen.cursor(), (Position{9, 62}));
}

TEST(LineEditor, TypingAfterThe43BytePromptFills35ColumnsOfRow5) {
    const string prompt = " Enter name of input file (<Enter> quits): ";
    ASSERT_EQ(prompt.size(), 43u);
    // The prompt fills columns 3 to 45, so the text starts in column 46 and 80 - 46 + 1 = 35 bytes
    // fill the row exactly.
    EditorHarness h(5, 3, prompt);
    EXPECT_EQ(h.screen.cursor(), (Position{5, 46}));
    h.press(keys_of({string(35, 'n')}));
    EXPECT_EQ(h.screen.text(5, 46, 35), string(35, 'n'));
    EXPECT_EQ(h.screen.cursor(), (Position{6, 1}));
    // A cell that nothing has written reads as "?" (see the test without echo), so a space here
    // shows that the wrap really wrote one.
    EXPECT_EQ(h.screen.text(6, 1, 1), " ") << "the space written under the cursor at the wrap";
}

TEST(LineEditor, APromptEndingInColumn80StartsTheTextOnTheNextRow) {
    struct Case {
        int row;
        Position cursor;
        int scrolls;
    };
    // A prompt of 80 bytes from column 1 leaves the pending wrap: a space goes to column 1 of the
    // next row, scrolling on row 24, and the cursor stands on it.
    for (const Case& c : std::vector<Case>{{7, {8, 1}, 0}, {24, {24, 1}, 1}}) {
        SCOPED_TRACE(c.row);
        EditorHarness h(c.row, 1, string(80, 'p'));
        EXPECT_EQ(h.screen.cursor(), c.cursor);
        EXPECT_EQ(h.screen.text(c.cursor.row, 1, 1), " ");
        // The prompt is looked for one row above the cursor: still row 7 in the first case, but
        // row 23 in the second, where the scroll has carried it up from row 24.
        EXPECT_EQ(h.screen.text(c.cursor.row - 1, 1, 80), string(80, 'p'));
        EXPECT_EQ(h.screen.display.scrolls(), c.scrolls);
        // The space under the cursor is no part of the text: the first key typed takes its cell.
        h.press(keys_of({"x"}));
        EXPECT_EQ(h.screen.text(c.cursor.row, 1, 1), "x");
    }
}

// The 255 bytes fall into 19 on row 9, 80 each on rows 10 and 11, and the remaining 76 on row 12,
// which puts the cursor in column 77. The full text then serves to check the length limit.
TEST(LineEditor, A255ByteNameSpansRows9To12AndTheNextKeyBeeps) {
    const string prompt = "Enter NEW file name (the one which will have form feeds): ";
    EditorHarness h(9, 4, prompt);
    string name;
    // The running alphabet makes a lost, doubled or shifted byte show; 80 is no multiple of 26, so
    // neighbouring full rows differ too.
    for (int i = 0; i < 255; ++i) name.push_back(static_cast<char>('a' + i % 26));
    h.press(keys_of({name}));
    EXPECT_EQ(h.editor.text(), name);
    EXPECT_EQ(h.screen.text(9, 62, 19), name.substr(0, 19));
    EXPECT_EQ(h.screen.row_text(10), name.substr(19, 80));
    EXPECT_EQ(h.screen.row_text(11), name.substr(99, 80));
    EXPECT_EQ(h.screen.text(12, 1, 76), name.substr(179));
    EXPECT_EQ(h.screen.cursor(), (Position{12, 77}));
    EXPECT_EQ(h.screen.display.bells, 0);

    // These cases share one editor and run in order. The first three need the cursor at the end;
    // the fourth moves it to index 0 and leaves insert mode on, which the overwriting step after
    // the loop relies on.
    const struct {
        const char* name;
        Keys keys;
    } refused[]{
        {"the 256th key", keys_of({"z"})},
        {"Tab", keys_of({pc::tab})},
        {"Right at the end", keys_of({pc::right})},
        {"inserting in the middle", keys_of({pc::home, pc::ins, "z"})},
    };
    int bells = 0;
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        h.press(r.keys);
        // Exactly one more beep for each refused key; the keys that lead up to it, such as Home
        // and Ins, add none.
        EXPECT_EQ(h.screen.display.bells, ++bells);
        EXPECT_EQ(h.editor.text(), name);
    }
    // Overwriting inside the text does not make it longer.
    h.press(keys_of({pc::ins, "Z"}));
    // Ins has switched insert mode off again, so "Z" replaces the first byte and the length stays
    // at 255, within the limit and without a beep.
    EXPECT_EQ(h.editor.text(), "Z" + name.substr(1));
    EXPECT_EQ(h.screen.display.bells, bells);
}

// A string handed to the editor in one call is taken or refused as a unit: a group that would
// carry the text past 255 bytes adds none of its bytes and beeps once.
TEST(LineEditor, AGroupThatDoesNotFitIsRefusedWhole) {
    struct Case {
        const char* name;
        std::size_t length_before;
        Keys before;  ///< pressed after typing `length_before` bytes
        std::size_t group;
        string text_after;  ///< the text's last bytes after the group
        int bells;
    };
    // What counts is the cursor index plus the group's length: 239 + 16 = 255 fits and 240 + 16 =
    // 256 does not. When overwriting, three Lefts from 250 give 247 + 8 = 255, which fits, and one
    // Left gives 249 + 7 = 256, which is refused.
    const std::vector<Case> cases{
        {"16 bytes on 239 fit", 239, {}, 16, string(16, 'g'), 0},
        {"16 bytes on 240 do not", 240, {}, 16, string(16, 'x'), 1},
        {"overwriting counts only past the end", 250, keys_of({pc::left, pc::left, pc::left}), 8,
         string(8, 'g'), 0},
        {"overwriting past the limit", 250, keys_of({pc::left}), 7, string(7, 'x'), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(1, 1);
        h.editor.type(string(c.length_before, 'x'));
        h.press(c.before);
        h.editor.type(string(c.group, 'g'));
        const string& text = h.editor.text();
        EXPECT_LE(text.size(), 255u);
        // The old bytes are "x" and the group's are "g", so a group taken in part would leave a
        // "g" in this tail.
        EXPECT_EQ(text.substr(text.size() - c.text_after.size()), c.text_after);
        EXPECT_EQ(h.screen.display.bells, c.bells);
    }
}

TEST(LineEditor, BeepKeysBeepAndChangeNothing) {
    struct Case {
        const char* name;
        host::PcKey key;
        int bells;
    };
    // Keys with 0 as their first number carry no character and are told apart by the second.
    // Neighbouring codes may differ: F1 and F10 are silent, while Shift-F1 and Alt-F10 beep.
    const std::vector<Case> cases{
        {"Up", pc::up, 1},
        {"Down", {0, 80}, 1},
        {"Ctrl-^", {30, 7}, 1},
        {"Ctrl-_", {31, 12}, 1},
        {"Ctrl-Home", {0, 119}, 1},
        {"Ctrl-L", pc::ctrl('L'), 1},
        {"Ctrl-G", pc::ctrl('G'), 1},
        {"Ctrl-PgDn", {0, 118}, 1},
        {"PgUp", {0, 73}, 1},
        {"PgDn", {0, 81}, 1},
        {"Shift-Tab", {0, 15}, 1},
        {"Ctrl-PgUp", {0, 132}, 1},
        {"Ctrl-PrtSc", pc::ctrl_print_screen, 1},
        {"Alt-1", {0, 120}, 1},
        {"Alt-=", {0, 131}, 1},
        {"Shift-F1", {0, 84}, 1},
        {"Ctrl-F5", {0, 98}, 1},
        {"Alt-F10", {0, 113}, 1},
        {"Ctrl-2", {0, 3}, 1},
        {"Alt-Q", {0, 16}, 1},
        {"Alt-A", {0, 30}, 1},
        {"Alt-M", {0, 50}, 1},
        {"Shift-F11", {0, 135}, 1},
        {"Alt-F12", {0, 140}, 1},
        {"F1", pc::f1, 0},
        {"F10", {0, 68}, 0},
        {"F11", {0, 133}, 0},
        {"F12", {0, 134}, 0},
        {"Alt-Esc", {0, 1}, 0},
        {"Alt-Backspace", pc::alt_backspace, 0},
        {"Alt-[", {0, 26}, 0},
        {"Alt-Enter", {0, 28}, 0},
        {"Alt-;", {0, 39}, 0},
        {"keypad centre", {0, 76}, 0},
        {"Ctrl-Up", {0, 141}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness h(5, 1);
        // The cursor stands inside the text with insert mode on, so a key that moved it, typed,
        // deleted or switched the mode would change one of the values checked below.
        h.press(keys_of({"abc", pc::left, pc::ins}));
        EXPECT_EQ(h.editor.press(c.key), EditOutcome::editing);
        EXPECT_EQ(h.screen.display.bells, c.bells);
        EXPECT_EQ(h.editor.text(), "abc");
        EXPECT_EQ(h.editor.cursor_index(), 2u);
        EXPECT_TRUE(h.editor.insert_mode());
        EXPECT_EQ(h.screen.cursor(), (Position{5, 3}));
    }
}

TEST(LineEditor, EnterAndTheBreakKeysEndTheInput) {
    struct Case {
        host::PcKey key;
        EditOutcome outcome;
    };
    // Ctrl-M must act as Enter does, and both break keys must give the same outcome.
    for (const Case& c : std::vector<Case>{{pc::enter, EditOutcome::entered},
                                           {pc::ctrl('M'), EditOutcome::entered},
                                           {pc::ctrl_c, EditOutcome::broken},
                                           {pc::break_code, EditOutcome::broken}}) {
        EditorHarness h(5, 1);
        h.press(keys_of({"ab"}));
        EXPECT_EQ(h.editor.press(c.key), c.outcome);
        // The text outlives the end of the input, after a break as well as after Enter.
        EXPECT_EQ(h.editor.text(), "ab");
    }
}

TEST(LineEditor, TheCursorShapeFollowsTheMode) {
    EditorHarness h(5, 1);
    h.editor.show_cursor();
    EXPECT_TRUE(h.screen.screen.state().cursor_shown);
    EXPECT_EQ(h.screen.display.presents.back().cursor,
              (host::CursorView{5, 1, true, host::CursorShape::underline}));
    h.editor.hide_cursor();
    // The mode changes while the cursor is hidden, so the next show_cursor has to take its shape
    // from the mode of that moment: block for insert, underline for overwrite.
    h.press(keys_of({pc::ins}));
    h.editor.show_cursor();
    EXPECT_EQ(h.screen.display.presents.back().cursor.shape, host::CursorShape::block);
    h.editor.hide_cursor();
    EXPECT_FALSE(h.screen.screen.state().cursor_shown);
}

TEST(LineEditor, WithoutEchoTheScreenIsLeftAlone) {
    EditorHarness h(5, 1, "", false);
    // Taken after the harness is set up, so that anything presented by then is not counted against
    // the keys.
    const int presents = static_cast<int>(h.screen.display.presents.size());
    h.press(keys_of({"abc", pc::home, pc::del, pc::end, "d"}));
    // Editing itself works as usual: Del at index 0 leaves "bc", and "d" goes on the end. The
    // checks after this one show that none of it reached the screen.
    EXPECT_EQ(h.editor.text(), "bcd");
    EXPECT_EQ(h.screen.cursor(), (Position{5, 1}));
    EXPECT_EQ(h.screen.text(5, 1, 3), "???");
    EXPECT_EQ(static_cast<int>(h.screen.display.presents.size()), presents);
}

}  // namespace
}  // namespace zentu::console
