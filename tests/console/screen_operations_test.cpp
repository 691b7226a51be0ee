// The dialogue's screen operations other than text output: cursor placement, colour selection,
// screen clear and the screen mode reset; argument checks; the start-up position; presents.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "errors/raise_error.hpp"
#include "screen_harness.hpp"
#include "support/raised_error.hpp"

namespace zentu::console {
namespace {

using std::nullopt;
using std::string;

// An uncommon site value, so that a matching site in a raised error shows that the caller's own
// argument was carried through.
const CallSite caller{0x1234, 0x0056};

// Compares field by field, so the tests for "nothing changed" see just the fields named here. A
// new field in ConsoleState that an operation can alter must be added, or those tests will pass
// without looking at it.
bool same_state(const ConsoleState& a, const ConsoleState& b) {
    return a.cursor_row == b.cursor_row && a.cursor_column == b.cursor_column &&
           a.text_attribute == b.text_attribute && a.fill_attribute == b.fill_attribute &&
           a.foreground == b.foreground && a.background == b.background && a.border == b.border &&
           a.key_labels == b.key_labels && a.printer_echo == b.printer_echo &&
           a.cursor_shown == b.cursor_shown && a.cursor_shape == b.cursor_shape;
}

// Each call must fail before it has any effect. The table takes values just outside the accepted
// ranges as well as -1 and 256, and it leaves out each argument in turn, because a missing
// argument takes a different path from a given one. "Valid row, column 81" shows that the row is
// not stored before the column has been checked.
TEST(ScreenOperations, RejectedArgumentsRaise5AndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> call;
        // Row 25 is open to placement while the labels are off and refused while they are on, so
        // this one case needs the flag.
        bool key_labels = false;
    };
    const std::vector<Case> cases{
        {"row -1", [](Screen& s) { s.place_cursor(-1, 1, caller); }},
        {"row 256", [](Screen& s) { s.place_cursor(256, 1, caller); }},
        {"column -1", [](Screen& s) { s.place_cursor(1, -1, caller); }},
        {"column 256", [](Screen& s) { s.place_cursor(1, 256, caller); }},
        {"row 0", [](Screen& s) { s.place_cursor(0, 5, caller); }},
        {"row 0 alone", [](Screen& s) { s.place_cursor(0, nullopt, caller); }},
        {"row 26", [](Screen& s) { s.place_cursor(26, 1, caller); }},
        {"row 25 with key labels", [](Screen& s) { s.place_cursor(25, 1, caller); }, true},
        {"column 0", [](Screen& s) { s.place_cursor(5, 0, caller); }},
        {"column 81", [](Screen& s) { s.place_cursor(5, 81, caller); }},
        {"column 0 alone", [](Screen& s) { s.place_cursor(nullopt, 0, caller); }},
        {"valid row, column 81", [](Screen& s) { s.place_cursor(3, 81, caller); }},
        {"colour without argument",
         [](Screen& s) { s.select_colour(nullopt, nullopt, nullopt, caller); }},
        {"foreground 32", [](Screen& s) { s.select_colour(32, 0, nullopt, caller); }},
        {"background 16", [](Screen& s) { s.select_colour(7, 16, nullopt, caller); }},
        {"border 16", [](Screen& s) { s.select_colour(7, 0, 16, caller); }},
        {"foreground -1", [](Screen& s) { s.select_colour(-1, 0, nullopt, caller); }},
        {"background -1", [](Screen& s) { s.select_colour(7, -1, nullopt, caller); }},
        {"border -1", [](Screen& s) { s.select_colour(nullopt, nullopt, -1, caller); }},
        {"foreground 256", [](Screen& s) { s.select_colour(256, 0, nullopt, caller); }},
        {"background 256 alone", [](Screen& s) { s.select_colour(nullopt, 256, nullopt, caller); }},
        {"mode 1", [](Screen& s) { s.reset_screen_mode(1, caller); }},
        {"mode -1", [](Screen& s) { s.reset_screen_mode(-1, caller); }},
        {"mode 256", [](Screen& s) { s.reset_screen_mode(256, caller); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The terminal did not answer: the deferred scroll must not happen either.
        ScreenHarness h(ScreenStart{});
        // Set straight in the state, which draws no labels and presents nothing; the snapshots
        // below therefore still describe a screen on which no operation has run.
        h.screen.state().key_labels = c.key_labels;
        const ConsoleState state_before = h.screen.state();
        const host::VideoMemory memory_before = h.screen.memory();
        const auto failure = fakes::raised_by([&] { c.call(h.screen); });
        EXPECT_TRUE(failure) << "no error raised";
        // A missing error is reported without ending the test, so the checks for side effects
        // still run; the guard keeps the empty optional from being dereferenced.
        if (failure) {
            EXPECT_EQ(failure->code(), error::illegal_function_call);
            EXPECT_EQ(failure->site(), caller);
        }
        EXPECT_TRUE(same_state(state_before, h.screen.state()));
        EXPECT_TRUE(same_cells(memory_before, h.screen.memory()));
        // With no terminal position the start owes one scroll. A rejected call must leave it owed:
        // neither queued in the memory nor presented.
        EXPECT_EQ(h.screen.memory().pending_scrolls(), 0);
        EXPECT_TRUE(h.display.presents.empty());
    }
}

// An omitted coordinate keeps its current value. Starting from (10, 20), a row of 7 alone gives
// (7, 20) and a column of 3 alone gives (10, 3). Row 25 is accepted here because the key labels
// are off.
TEST(ScreenOperations, AcceptedPlacementsMoveTheCursor) {
    struct Case {
        std::optional<int> row;
        std::optional<int> column;
        Position cursor;
    };
    const std::vector<Case> cases{
        {24, 80, {24, 80}},    {25, 1, {25, 1}},      {1, 1, {1, 1}},
        {7, nullopt, {7, 20}}, {nullopt, 3, {10, 3}}, {nullopt, nullopt, {10, 20}},
    };
    for (const auto& c : cases) {
        ScreenHarness h;
        // Away from the harness's start at (1, 1), so that a kept coordinate can be told from one
        // that was reset.
        h.screen.place_cursor(10, 20);
        h.screen.place_cursor(c.row, c.column);
        EXPECT_EQ(h.cursor(), c.cursor);
    }
}

// The attribute holds the low four bits of the foreground, the low three bits of the background
// shifted left by four, and bit 7 for a foreground of 16 or more. So 31 on 15 gives 0x0F + 0x70 +
// 0x80 = 0xFF, and 15 on 9 gives 0x1F because 9 loses its top bit.
TEST(ScreenOperations, ColourSelectionSetsBothAttributes) {
    struct Case {
        std::optional<int> foreground;
        std::optional<int> background;
        std::optional<int> border;
        std::uint8_t attribute;
    };
    const std::vector<Case> cases{
        {14, 1, nullopt, 0x1E},       {7, 0, nullopt, 0x07}, {31, 15, nullopt, 0xFF},
        {16, 0, nullopt, 0x80},       {0, 7, nullopt, 0x70}, {15, 9, nullopt, 0x1F},
        {2, nullopt, nullopt, 0x42},   // background kept from the earlier 0 on 4
        {nullopt, 6, nullopt, 0x60},   // foreground kept
        {nullopt, nullopt, 15, 0x40},  // border only
    };
    for (const auto& c : cases) {
        ScreenHarness h;
        // Black on 4 differs from the starting 7 on 0 in both halves, so an omitted argument that
        // fell back to the start colours would show.
        h.screen.select_colour(0, 4);
        h.screen.select_colour(c.foreground, c.background, c.border);
        EXPECT_EQ(h.screen.state().text_attribute, c.attribute);
        EXPECT_EQ(h.screen.state().fill_attribute, c.attribute);
        // The state alone does not prove that output uses the new colour, so one character is
        // written and its cell is read back.
        h.screen.write_text("x", LineEnd::without);
        EXPECT_EQ(h.screen.memory().at(1, 1).attribute, c.attribute);
    }
}

// Each cell stores the attribute it was written with; a later selection applies to later writes
// and does not recolour what is already there.
TEST(ScreenOperations, CellsKeepTheirColoursWhenTheColourChanges) {
    ScreenHarness h;
    h.screen.select_colour(14, 1);
    h.screen.write_text("old", LineEnd::without);
    h.screen.select_colour(7, 0);
    EXPECT_EQ(h.screen.memory().at(1, 1).attribute, 0x1E);
}

// The start at (12, 30) makes the move to (1, 1) visible. With the labels off, the clear takes row
// 25 as well, unlike a form feed in text, which stops at row 24.
TEST(ScreenOperations, ClearBlanksAllRowsAndHidesTheCursor) {
    ScreenHarness h(start_at(12, 30));
    h.screen.select_colour(14, 1);
    h.screen.clear_screen();
    for (int row = 1; row <= 25; ++row) EXPECT_TRUE(h.row_blank(row, 0x1E)) << row;
    EXPECT_EQ(h.cursor(), (Position{1, 1}));
    EXPECT_FALSE(h.screen.state().cursor_shown);
    EXPECT_EQ(h.display.presents.back().cursor, (host::CursorView{1, 1, false}));
    // Text output moves the cursor but must not turn it back on after the clear has hidden it.
    h.screen.write_text("a", LineEnd::with);
    EXPECT_FALSE(h.display.presents.back().cursor.visible) << "the cursor stays hidden";
}

// With the labels on, the clear fills row 25 with the key numbers in the current colours instead
// of blanking it, and rows 1 to 24 are blanked as usual.
TEST(ScreenOperations, ClearDrawsTheKeyNumbersWhileTheLabelsAreOn) {
    ScreenHarness h;
    h.screen.select_colour(14, 1);
    h.screen.state().key_labels = true;
    h.screen.place_cursor(10, 10);
    h.screen.clear_screen();
    string labels;
    for (int key = 1; key <= 10; ++key) {
        string number = std::to_string(key);
        // Ten fields of eight columns fill the row exactly: "1" takes seven spaces and "10" takes
        // six, so each number starts at column 1, 9, 17 and so on up to 73.
        labels += number + string(8 - number.size(), ' ');
    }
    EXPECT_EQ(h.row_text(25), labels);
    for (int column = 1; column <= 80; ++column)
        EXPECT_EQ(h.screen.memory().at(25, column).attribute, 0x1E);
    for (int row = 1; row <= 24; ++row) EXPECT_TRUE(h.row_blank(row, 0x1E)) << row;
    EXPECT_EQ(h.cursor(), (Position{1, 1}));
}

// Mode 0 is the accepted argument, and here it leaves state and cells alone. The snapshots come
// after the text, so the cursor to be kept is (23, 11), seven columns past the placement.
TEST(ScreenOperations, ScreenModeResetChangesNothingOnAnOrdinaryDisplay) {
    ScreenHarness h;
    h.screen.select_colour(14, 1);
    h.screen.place_cursor(23, 4);
    h.screen.write_text("Goodbye", LineEnd::without);
    const ConsoleState state_before = h.screen.state();
    const host::VideoMemory memory_before = h.screen.memory();
    h.screen.reset_screen_mode(0);
    EXPECT_TRUE(same_state(state_before, h.screen.state()));
    EXPECT_TRUE(same_cells(memory_before, h.screen.memory()));
}

// The column is limited to 80 and the row to 24. A row below 24, or no answer at all, puts the
// cursor on row 24 and costs one scroll; a terminal at (40, 100) therefore starts at (24, 80) with
// one scroll, while (3, 120) becomes (3, 80) with none.
TEST(ScreenOperations, StartPositionComesFromTheTerminal) {
    struct Case {
        const char* name;
        std::optional<host::TerminalPosition> terminal;
        Position cursor;
        int scrolls;
    };
    const std::vector<Case> cases{
        {"inside the grid", host::TerminalPosition{10, 5}, {10, 5}, 0},
        {"no answer", nullopt, {24, 1}, 1},
        {"row 25", host::TerminalPosition{25, 7}, {24, 7}, 1},
        {"a taller and wider terminal", host::TerminalPosition{40, 100}, {24, 80}, 1},
        {"a wider terminal", host::TerminalPosition{3, 120}, {3, 80}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenStart start;
        start.cursor = c.terminal;
        ScreenHarness h(start);
        EXPECT_EQ(h.cursor(), c.cursor);
        EXPECT_EQ(h.screen.memory().pending_scrolls(), 0) << "nothing before the first operation";
        EXPECT_TRUE(h.display.presents.empty()) << "nothing shown before the first operation";
        // An empty text without line end writes no character, so a scroll seen after it can come
        // just from the start and not from the output.
        h.screen.write_text("", LineEnd::without);
        EXPECT_EQ(h.display.presents.size(), 1u);
        EXPECT_EQ(h.display.scrolls(), c.scrolls);
        // The row above the cursor still reads as unknown. After a start scroll, that row 23 is
        // the old row 24 moved up, and it must not be taken for blank.
        EXPECT_EQ(h.row_text(c.cursor.row - 1), string(80, '?')) << "terminal text stays";
        h.screen.write_text("", LineEnd::without);
        EXPECT_EQ(h.display.scrolls(), c.scrolls) << "the start scroll happens once";
        EXPECT_EQ(h.cursor(), c.cursor);
    }
}

// Row 24 is blanked by the owed scroll, and the colour of the blanks tells the order: 0x07 means
// the scroll ran before the selection of 14 on 1, and 0x1E would mean it ran after.
TEST(ScreenOperations, StartScrollComesBeforeTheFirstOperationsEffect) {
    ScreenHarness h(ScreenStart{});
    h.screen.select_colour(14, 1);
    EXPECT_TRUE(h.row_blank(24, 0x07)) << "blanked in the colours before the selection";
    h.screen.write_text("x", LineEnd::without);
    // The space behind the 'x' was left by the start scroll, so the text went onto the blanked row
    // and caused no scroll of its own.
    EXPECT_EQ(h.text(24, 1, 2), "x ");
    EXPECT_EQ(h.display.scrolls(), 1);
}

// Effects are gathered and shown together at the end of an operation. The 2000 characters fill 25
// rows from row 20 and scroll on the way, with control bytes behind them, and still give one
// present. A beep changes no cell and gives none.
TEST(ScreenOperations, EveryOperationPresentsOnce) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> call;
        std::size_t presents;
    };
    const std::vector<Case> cases{
        {"placement", [](Screen& s) { s.place_cursor(3, 3); }, 1},
        {"colour", [](Screen& s) { s.select_colour(14, 1); }, 1},
        {"clear", [](Screen& s) { s.clear_screen(); }, 1},
        {"short text", [](Screen& s) { s.write_text("abc", LineEnd::without); }, 1},
        {"text over several rows with scrolls",
         [](Screen& s) { s.write_text(string(2000, 'a') + "\t\r\n\f\a", LineEnd::with); }, 1},
        {"mode reset", [](Screen& s) { s.reset_screen_mode(0); }, 1},
        {"report output", [](Screen& s) { s.write_direct("\r\nreport\r\n"); }, 1},
        {"echo", [](Screen& s) { s.echo_byte('e'); }, 1},
        {"show", [](Screen& s) { s.show(); }, 1},
        {"beep", [](Screen& s) { s.beep(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A known position on row 20 leaves no start scroll owed, yet is low enough for the long
        // text to scroll.
        ScreenHarness h(start_at(20, 1));
        c.call(h.screen);
        EXPECT_EQ(h.display.presents.size(), c.presents);
    }
}

TEST(ScreenOperations, PresentShowsTheCursorFromTheState) {
    ScreenHarness h;
    h.screen.place_cursor(5, 1);
    h.screen.write_text(string(80, 'a'), LineEnd::without);
    // After a full row the state's column is 81, the pending wrap, but the display is given 80,
    // the last column that exists.
    EXPECT_EQ(h.display.presents.back().cursor, (host::CursorView{5, 80, true}));
    // Changing the state shows nothing by itself; the new shape and visibility reach the display
    // with the next present, which show() makes here.
    h.screen.state().cursor_shape = host::CursorShape::block;
    h.screen.state().cursor_shown = false;
    h.screen.show();
    EXPECT_EQ(h.display.presents.back().cursor,
              (host::CursorView{5, 80, false, host::CursorShape::block}));
}

TEST(ScreenOperations, BeepWaitsForTheNotePlayerThenRings) {
    ScreenHarness h;
    // The value -1 tells a wait that was never called from one that was called before the bell,
    // which stores 0.
    int bells_at_wait = -1;
    h.screen.set_silence_wait([&] { bells_at_wait = h.display.bells; });
    h.screen.beep();
    EXPECT_EQ(bells_at_wait, 0);
    EXPECT_EQ(h.display.bells, 1);
    EXPECT_EQ(h.cursor(), (Position{1, 1}));
}

// Report bytes skip the fit rule: "abc" from column 79 fills 79 and 80 and wraps its last
// character, ending at (6, 2), where write_text would first have moved the whole text to row 6. CR
// and LF together advance one row, also from the pending wrap.
TEST(ScreenOperations, ReportOutputMovesTheCursorToTheNextLineStart) {
    struct Case {
        const char* name;
        Position from;
        string bytes;
        Position to;
    };
    const std::vector<Case> cases{
        {"mid row", {5, 10}, "\r\nIllegal function call\r\n", {7, 1}},
        {"pending wrap", {5, 81}, "\r\n", {6, 1}},
        {"bottom row scrolls", {24, 30}, "\r\nmessage\r\n", {24, 1}},
        {"row 25", {25, 30}, "\r\n", {24, 1}},
        {"glyphs wrap", {5, 79}, "abc", {6, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenHarness h;
        // Placement refuses column 81, so the pending wrap is reached by filling the row.
        if (c.from.column == 81) {
            h.screen.place_cursor(c.from.row, 1);
            h.screen.write_text(string(80, '-'), LineEnd::without);
        } else {
            h.screen.place_cursor(c.from.row, c.from.column);
        }
        h.screen.write_direct(c.bytes);
        EXPECT_EQ(h.cursor(), c.to);
    }
    ScreenHarness h;
    h.screen.place_cursor(5, 10);
    // The tab takes one cell as a glyph instead of running to a tab stop, while the bell rings and
    // takes no cell, which is why the 22nd cell is still unknown.
    h.screen.write_direct("\r\nIllegal\tfunction call\a\r\n");
    EXPECT_EQ(h.text(6, 1, 22), "Illegal\tfunction call?");
    EXPECT_EQ(h.display.bells, 1);
}

}  // namespace
}  // namespace zentu::console
