// Text output on the screen: where characters land, the pending wrap, the fit rule, line ends,
// scrolling, the control bytes and the tabs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_harness.hpp"

namespace zentu::console {
namespace {

using std::string;

// A full row leaves the cursor at column 81 on the same row, and the move to the next row waits
// for whatever comes next. Each case follows the full row with a different action.
TEST(ScreenText, PendingWrapResolvesOnlyWhenAnotherCharacterFollows) {
    struct Case {
        const char* name;
        void (*then)(Screen&);
        Position cursor;
        Position x_at;  ///< where the 'x' written after the full row went; (0, 0) for none
    };
    const std::vector<Case> cases{
        {"nothing follows", [](Screen&) {}, {5, 81}, {0, 0}},
        {"a character", [](Screen& s) { s.write_text("x", LineEnd::without); }, {6, 2}, {6, 1}},
        {"a line end gives one advance",
         [](Screen& s) { s.write_text("", LineEnd::with); },
         {6, 1},
         {0, 0}},
        {"a placement cancels the wrap",
         [](Screen& s) {
             // The placement replaces column 81, so the 'x' goes to (7, 10) with no advance left
             // over from row 5.
             s.place_cursor(7, 10);
             s.write_text("x", LineEnd::without);
         },
         {7, 11},
         {7, 10}},
        {"a placement of the row only keeps the column shown",
         [](Screen& s) {
             // The kept column is 80, as displayed, and not the 81 in the state. The 'x' therefore
             // lands in column 80 and sets up a new pending wrap on row 9.
             s.place_cursor(9, std::nullopt);
             s.write_text("x", LineEnd::without);
         },
         {9, 81},
         {9, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenHarness h;
        h.screen.place_cursor(5, 1);
        h.screen.write_text(string(80, 'a'), LineEnd::without);
        ASSERT_EQ(h.cursor(), (Position{5, 81}));
        EXPECT_EQ(h.display.presents.back().cursor.column, 80);
        c.then(h.screen);
        EXPECT_EQ(h.cursor(), c.cursor);
        if (c.x_at.row != 0) {
            EXPECT_EQ(h.text(c.x_at.row, c.x_at.column, 1), "x");
        }
        // Column 1 is left out because the 'x' may stand there; the rest of row 6 must be
        // untouched, since advancing to a row does not blank it.
        EXPECT_EQ(h.row_text(6).substr(1), string(79, '?')) << "no empty row is made";
    }
}

// Forty characters from column 41 end in column 80. The line end then uses up the pending wrap
// instead of adding to it, so the cursor goes to row 6 and not to row 7.
TEST(ScreenText, WithLineEndTextEndingInColumn80AdvancesOnce) {
    ScreenHarness h;
    h.screen.place_cursor(5, 41);
    h.screen.write_text(string(40, 'a'), LineEnd::with);
    EXPECT_EQ(h.cursor(), (Position{6, 1}));
    h.screen.write_text("", LineEnd::with);
    EXPECT_EQ(h.cursor(), (Position{7, 1})) << "the empty string with line end advances one row";
}

// Each call is tested against the column left by the one before. "Converting " ends with the
// cursor in column 15, so a name of 66 ends in column 80 and stays, while one of 67 moves to row
// 14. After a name of 30 the tail runs from 45 to 80; one more character in the name pushes it to
// the next row.
TEST(ScreenText, FitRuleTestsEachOfThreeOutputsOnItsOwn) {
    const string converting = "Converting ";
    const string tail = string(" to include form feeds") + string(14, ' ');
    // The expected positions depend on this length, so a change to the tail's text stops the test
    // here.
    ASSERT_EQ(tail.size(), 36u);
    struct Case {
        int name_length;
        Position name_at;
        Position tail_at;
    };
    const std::vector<Case> cases{
        {30, {13, 15}, {13, 45}},
        {31, {13, 15}, {14, 1}},
        {66, {13, 15}, {14, 1}},
        {67, {14, 1}, {15, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name_length);
        ScreenHarness h;
        const string name(static_cast<std::size_t>(c.name_length), 'N');
        h.screen.place_cursor(13, 4);
        h.screen.write_text(converting, LineEnd::without);
        h.screen.write_text(name, LineEnd::without);
        h.screen.write_text(tail, LineEnd::without);
        EXPECT_EQ(h.text(13, 4, 11), converting);
        EXPECT_EQ(h.text(c.name_at.row, c.name_at.column, c.name_length), name);
        EXPECT_EQ(h.text(c.tail_at.row, c.tail_at.column, 36), tail);
        EXPECT_EQ(h.cursor(), (Position{c.tail_at.row, c.tail_at.column + 36}));
    }
}

// The fit rule moves a text to the next row once, even if it is too long for that row as well, and
// the wrap deals with the rest. At column 1 there is nothing to gain from moving, so the text
// starts where it is.
TEST(ScreenText, TextLongerThanTheRowWrapsAfterTheFitRule) {
    const string text = string(80, 'a') + "b";
    {
        ScreenHarness h;
        h.screen.place_cursor(5, 1);
        h.screen.write_text(text, LineEnd::without);
        EXPECT_EQ(h.row_text(5), string(80, 'a'));
        EXPECT_EQ(h.text(6, 1, 2), "b?");
        EXPECT_EQ(h.cursor(), (Position{6, 2}));
    }
    {
        ScreenHarness h;
        h.screen.place_cursor(5, 2);
        h.screen.write_text(text, LineEnd::without);
        // The 79 free columns of row 5 stay unused, as the line end comes before the first
        // character.
        EXPECT_EQ(h.row_text(5), string(80, '?'));
        EXPECT_EQ(h.row_text(6), string(80, 'a'));
        EXPECT_EQ(h.text(7, 1, 2), "b?");
        EXPECT_EQ(h.cursor(), (Position{7, 2}));
    }
}

// The 21 characters from column 4 leave the cursor at 25, and 56 spaces from there end exactly in
// column 80. The fit rule lets them pass, and the line end moves to row 24, which needs no scroll.
TEST(ScreenText, GoodbyeLineFillsRow23WithoutScrolling) {
    ScreenHarness h;
    h.screen.select_colour(14, 1);
    h.screen.place_cursor(23, 4);
    h.screen.write_text("Goodbye from ZENTU...", LineEnd::without);
    h.screen.select_colour(7, 0);
    h.screen.write_text(string(56, ' '), LineEnd::with);

    EXPECT_EQ(h.cursor(), (Position{24, 1}));
    EXPECT_EQ(h.display.scrolls(), 0);
    EXPECT_EQ(h.text(23, 1, 80), "???Goodbye from ZENTU..." + string(56, ' '));
    // Columns 24 and 25 are the last cell of the message and the first of the padding, where the
    // colour changes.
    EXPECT_EQ(h.screen.memory().at(23, 24).attribute, 0x1E);
    EXPECT_EQ(h.screen.memory().at(23, 25).attribute, 0x07);
    EXPECT_EQ(h.screen.memory().at(23, 80).attribute, 0x07);
    EXPECT_EQ(h.row_text(24), string(80, '?')) << "row 24 is not blanked";
}

// A line end on row 24 or row 25 scrolls rows 1 to 24 by one and leaves the cursor at (24, 1). Row
// 25 stays in place, so text written there is not carried up.
TEST(ScreenText, LineEndOnTheTwoBottomRowsScrollsTheTextWindowOnly) {
    for (int row : {24, 25}) {
        SCOPED_TRACE(row);
        ScreenHarness h;
        h.screen.place_cursor(25, 1);
        h.screen.write_text("labels", LineEnd::without);
        h.screen.place_cursor(2, 1);
        h.screen.write_text("second", LineEnd::without);
        h.screen.select_colour(14, 1);
        h.screen.place_cursor(row, 1);
        // The preparation has presented several times already, so the count is taken as a
        // difference.
        const int presents_before = static_cast<int>(h.display.presents.size());
        h.screen.write_text("last", LineEnd::with);

        EXPECT_EQ(h.cursor(), (Position{24, 1}));
        EXPECT_EQ(h.display.presents.size(), static_cast<std::size_t>(presents_before + 1));
        EXPECT_EQ(h.display.presents.back().scrolls, 1);
        EXPECT_EQ(h.text(1, 1, 6), "second");
        EXPECT_TRUE(h.row_blank(24, 0x1E));
        // From row 24 the text moves up to row 23. From row 25 it is the unwritten row 24 that
        // moves up, which reads as unknown.
        EXPECT_EQ(h.text(23, 1, 4), row == 24 ? "last" : "????");
        // In the second case "last" overwrites the first four letters of "labels", leaving
        // "lastls".
        EXPECT_EQ(h.text(25, 1, 6), row == 24 ? "labels" : "lastls");
    }
}

// The scroll comes when a character needs the next row, not when a row fills up: once before the
// first 'b' and once before the 'c'. Both are carried by a single present, and the rows of 'a' and
// 'b' end up on rows 22 and 23.
TEST(ScreenText, LongTextScrollsWheneverItRunsPastRow24) {
    ScreenHarness h;
    h.screen.place_cursor(24, 1);
    h.screen.write_text(string(80, 'a') + string(80, 'b') + "c", LineEnd::without);
    EXPECT_EQ(h.display.presents.back().scrolls, 2);
    EXPECT_EQ(h.row_text(22), string(80, 'a'));
    EXPECT_EQ(h.row_text(23), string(80, 'b'));
    EXPECT_EQ(h.text(24, 1, 2), "c ");
    EXPECT_EQ(h.cursor(), (Position{24, 2}));
}

/// Puts the cursor at `at`; column 81 is reached by filling the row.
void move_to(ScreenHarness& h, Position at) {
    if (at.column == 81) {
        h.screen.place_cursor(at.row, 1);
        h.screen.write_text(string(80, '-'), LineEnd::without);
    } else {
        h.screen.place_cursor(at.row, at.column);
    }
}

// Tab stops are at 1, 9, 17 and so on, so a tab from column 8 writes one space and one from column
// 9 writes eight. The cursor bytes stop at the edges instead of scrolling: 28 at (24, 80) and 29
// at (1, 1) stay put, while elsewhere they cross between rows, as from (5, 80) to (6, 1).
TEST(ScreenText, ControlBytesMoveTheCursor) {
    struct Case {
        const char* name;
        Position from;
        string text;
        Position to;
    };
    // Texts that start in the pending wrap would first meet the fit rule, so those cases carry
    // the filling of the row in their own text.
    const string full(80, '-');
    const std::vector<Case> cases{
        {"7 stays", {5, 10}, "\a", {5, 10}},
        {"10", {5, 10}, "\n", {6, 1}},
        {"13", {5, 10}, "\r", {6, 1}},
        {"13 in the pending wrap", {5, 1}, full + "\r", {6, 1}},
        {"10 on row 25", {25, 10}, "\n", {24, 1}},
        {"11", {5, 10}, "\v", {1, 1}},
        {"28", {5, 10}, "\x1c", {5, 11}},
        {"28 from column 80", {5, 80}, "\x1c", {6, 1}},
        {"28 from column 81", {5, 1}, full + "\x1c", {6, 1}},
        {"28 at the end of row 24", {24, 80}, "\x1c", {24, 80}},
        {"28 in the wrap of row 24", {24, 1}, full + "\x1c", {24, 81}},
        {"28 at the end of row 25", {25, 80}, "\x1c", {25, 80}},
        {"29", {5, 10}, "\x1d", {5, 9}},
        {"29 from column 1", {5, 1}, "\x1d", {4, 80}},
        {"29 from column 81", {5, 1}, full + "\x1d", {5, 80}},
        {"29 on row 1", {1, 1}, "\x1d", {1, 1}},
        {"29 on row 25", {25, 1}, "\x1d", {25, 1}},
        {"30", {5, 10}, "\x1e", {4, 10}},
        {"30 on row 1", {1, 10}, "\x1e", {1, 10}},
        {"30 on row 25", {25, 10}, "\x1e", {25, 10}},
        {"31", {23, 10}, "\x1f", {24, 10}},
        {"31 on row 24", {24, 10}, "\x1f", {24, 10}},
        {"31 on row 25", {25, 10}, "\x1f", {25, 10}},
        {"9 from column 1", {5, 1}, "\t", {5, 9}},
        {"9 from column 8", {5, 8}, "\t", {5, 9}},
        {"9 from a tab stop writes a whole tab", {5, 9}, "\t", {5, 17}},
        {"9 from column 73", {5, 73}, "\t", {5, 81}},
        {"9 from column 80", {5, 80}, "\t", {5, 81}},
        {"9 in the pending wrap", {5, 1}, full + "\t", {6, 9}},
        {"9 in the wrap of row 24 scrolls", {24, 1}, full + "\t", {24, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenHarness h;
        move_to(h, c.from);
        // Taken after the move, because reaching column 81 writes dashes.
        const host::VideoMemory before = h.screen.memory();
        h.screen.write_text(c.text, LineEnd::without);
        EXPECT_EQ(h.cursor(), c.to);
        // Just the single-byte cases qualify, as the others also write the filling of the row.
        // Bytes 9, 10, 12 and 13 are not in the list, since a tab writes spaces, a form feed
        // blanks rows and a line end can scroll.
        if (c.text.size() == 1 && string("\a\v\x1c\x1d\x1e\x1f").find(c.text[0]) != string::npos) {
            EXPECT_TRUE(same_cells(before, h.screen.memory())) << "a cursor move writes no cell";
        }
    }
}

// After 78 dashes the first tab has room for two spaces, in columns 79 and 80, and does not
// continue on the next row. The "a" then wraps to row 6, where the second tab fills columns 3 to 8
// and "c" lands in 9.
TEST(ScreenText, TabsWriteSpacesInTheTextAttribute) {
    ScreenHarness h;
    h.screen.select_colour(14, 1);
    h.screen.place_cursor(5, 1);
    h.screen.write_text(string(78, '-') + "\tab\tc", LineEnd::without);
    EXPECT_EQ(h.text(5, 79, 2), "  ");
    EXPECT_EQ(h.text(6, 1, 11), "ab      c??");
    EXPECT_EQ(h.screen.memory().at(5, 80).attribute, 0x1E);
    EXPECT_EQ(h.screen.memory().at(6, 5).attribute, 0x1E);
}

// The form feed wipes the "ab" written before it and homes the cursor, so "c" lands at (1, 1). Row
// 25 keeps its text.
TEST(ScreenText, FormFeedBlanksTheTextWindowOnly) {
    ScreenHarness h;
    h.screen.place_cursor(25, 1);
    h.screen.write_text("labels", LineEnd::without);
    h.screen.select_colour(14, 1);
    h.screen.place_cursor(10, 10);
    h.screen.write_text("ab\fc", LineEnd::without);
    EXPECT_EQ(h.cursor(), (Position{1, 2}));
    EXPECT_EQ(h.text(1, 1, 2), "c ");
    for (int row = 2; row <= 24; ++row) EXPECT_TRUE(h.row_blank(row, 0x1E)) << row;
    EXPECT_EQ(h.text(25, 1, 7), "labels?");
}

TEST(ScreenText, OtherControlBytesShowAsGlyphs) {
    for (int byte : {0, 1, 2, 6, 8, 14, 15, 20, 27, 127, 128, 255}) {
        SCOPED_TRACE(byte);
        ScreenHarness h;
        h.screen.place_cursor(5, 10);
        // Built with a count, so that byte 0 becomes a real character instead of ending the
        // string. The "z" after it shows that the byte took exactly one column.
        h.screen.write_text(string(1, static_cast<char>(byte)) + "z", LineEnd::without);
        EXPECT_EQ(h.cursor(), (Position{5, 12}));
        EXPECT_EQ(h.screen.memory().at(5, 10).byte, byte);
        EXPECT_TRUE(h.screen.memory().at(5, 10).known);
        EXPECT_EQ(h.text(5, 11, 1), "z");
    }
}

// The "b" directly follows the "a", so the bell used up no column.
TEST(ScreenText, BellInTextRingsWithoutTouchingCells) {
    ScreenHarness h;
    h.screen.place_cursor(5, 10);
    h.screen.write_text("a\ab", LineEnd::without);
    EXPECT_EQ(h.display.bells, 1);
    EXPECT_EQ(h.text(5, 10, 3), "ab?");
}

/// Writes `pieces` once normally and once with the printer echo on, which takes the byte-by-byte
/// path: the screens must agree.
TEST(ScreenText, BlockWriteGivesTheSameScreenAsByteByByte) {
    struct Case {
        Position from;
        std::vector<string> pieces;
    };
    // The starts lie around the edges: ten characters from column 71 end in column 80, the same
    // ten from column 70 leave one cell for the "x", 30 from (24, 60) meet the fit rule and
    // scroll, and "g" after a filled row 25 goes to row 24 with a scroll.
    const std::vector<Case> cases{
        {{5, 1}, {"Hello"}},
        {{5, 71}, {"0123456789"}},
        {{5, 70}, {"0123456789", "x"}},
        {{5, 1}, {string(80, 'q'), "r"}},
        {{24, 60}, {string(30, 's'), ""}},
        {{25, 75}, {"abcdef", "g"}},
    };
    for (const auto& c : cases) {
        ScreenHarness block;
        ScreenHarness bytewise;
        // Turned on before any output, so that all the writes of this harness take the other path.
        bytewise.screen.state().printer_echo = true;
        for (auto* h : {&block, &bytewise}) {
            h->screen.select_colour(14, 1);
            move_to(*h, c.from);
            for (const auto& piece : c.pieces) h->screen.write_text(piece, LineEnd::without);
        }
        SCOPED_TRACE(c.pieces.front());
        EXPECT_EQ(block.cursor(), bytewise.cursor());
        EXPECT_TRUE(same_cells(block.screen.memory(), bytewise.screen.memory()));
    }
}

// Typed bytes 13 and 9 are drawn as glyphs and do not act as line end or tab. From (24, 79) the
// first two fill the row; the third wraps, scrolls that row up to 23 and lands at (24, 1).
TEST(ScreenText, EchoByteWritesGlyphsByTheWrapRules) {
    ScreenHarness h;
    // With the echo off, an empty printer would prove nothing.
    h.screen.state().printer_echo = true;
    h.screen.place_cursor(24, 79);
    for (std::uint8_t byte : {std::uint8_t{'a'}, std::uint8_t{13}, std::uint8_t{9}})
        h.screen.echo_byte(byte);
    EXPECT_EQ(h.text(23, 79, 2), "a\r");
    EXPECT_EQ(h.screen.memory().at(24, 1).byte, 9);
    EXPECT_EQ(h.cursor(), (Position{24, 2}));
    EXPECT_EQ(h.display.scrolls(), 1);
    EXPECT_EQ(h.printer.received, "") << "the echo never goes to the printer";
}

}  // namespace
}  // namespace zentu::console
