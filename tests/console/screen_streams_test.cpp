// Text output that leaves the screen: the redirected standard output and the printer echo.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/raise_error.hpp"
#include "screen_harness.hpp"
#include "support/raised_error.hpp"

namespace zentu::console {
namespace {

using std::string;

const CallSite caller{0x0BAD, 0x0077};

/// Whether the stream stands at `column`, seen through the fit rule: a text that fills the line
/// exactly up to column 80 goes out as it is, and one more character then takes a line end first.
void expect_stream_column(ScreenHarness& h, int column) {
    // The probe appends to the stream, so it compares against the bytes already there.
    const string before = h.output.bytes;
    // For column 10 the fill is 71 characters and ends in column 80. From 81 on the fill is empty,
    // so the probe cannot tell columns beyond 80 apart.
    const string fill(column <= 81 ? static_cast<std::size_t>(81 - column) : 0, 'p');
    h.screen.write_text(fill, LineEnd::without);
    h.screen.write_text("q", LineEnd::without);
    // Both errors show: with the stream further left, "q" would still fit and get no line end;
    // with it further right, the fill itself would get one. The probe leaves the stream at column
    // 2.
    EXPECT_EQ(h.output.bytes, before + fill + "\r\nq") << "column " << column;
}

struct Output {
    string text;
    LineEnd line_end = LineEnd::without;
};

// The stream keeps its own column for the fit rule. In "a\tb" the tab takes it from 2 to 9 and the
// "b" to 10. Nine tabs lead to column 73, where nine characters would end in 81, so a line end
// goes first. A text longer than the line gets none when it begins at column 1.
TEST(RedirectedOutput, BytesAndColumnOnTheStream) {
    struct Case {
        const char* name;
        std::vector<Output> outputs;
        string bytes;
        int column;
    };
    const string x70(70, 'x');
    const std::vector<Case> cases{
        {"line end as CR LF", {{"abc", LineEnd::with}}, "abc\r\n", 1},
        {"10 and 13 as CR LF", {{"a\nb\rc"}}, "a\r\nb\r\nc", 2},
        {"a tab as itself, the column jumps", {{"a\tb"}}, "a\tb", 10},
        {"a tab from a tab stop", {{"12345678\t"}}, "12345678\t", 17},
        {"the empty string with line end", {{"", LineEnd::with}}, "\r\n", 1},
        {"the empty string always fits", {{x70 + "0123456789"}, {""}}, x70 + "0123456789", 81},
        {"fits up to column 80", {{x70}, {"0123456789"}}, x70 + "0123456789", 81},
        {"fit rule", {{x70}, {"0123456789A"}}, x70 + "\r\n0123456789A", 12},
        {"fit rule after column 81", {{x70 + "0123456789"}, {"y"}}, x70 + "0123456789\r\ny", 2},
        {"fit rule on a column counted over tabs",
         {{string(9, '\t')}, {"123456789"}},
         string(9, '\t') + "\r\n123456789",
         10},
        {"no wrap on the stream", {{string(200, 'w')}}, string(200, 'w'), 201},
        {"control bytes as themselves", {{"\v\f\x1c\x1d\x1e\x1f"}}, "\v\f\x1c\x1d\x1e\x1f", 7},
        {"a beep as 7 in no column", {{"ab\a"}}, "ab\a", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen's cursor is at column 10 while the stream begins at column 1, so mixing up
        // the two columns would change the expected bytes.
        ScreenHarness h(start_at(10, 10), true);
        for (const auto& out : c.outputs) h.screen.write_text(out.text, out.line_end);
        EXPECT_EQ(h.output.bytes, c.bytes);
        EXPECT_EQ(h.display.bells, 0);
        EXPECT_TRUE(h.display.presents.empty());
        EXPECT_EQ(h.screen.memory().at(10, 10), host::Cell{}) << "no cell is written";
        EXPECT_EQ(h.cursor(), (Position{10, 10}));
        // Must come last, since it adds bytes of its own to the stream.
        expect_stream_column(h, c.column);
    }
}

// The bytes of one call are collected and written together, line ends included, and a call that
// yields no bytes makes no write.
TEST(RedirectedOutput, EachOperationWritesOnce) {
    ScreenHarness h(start_at(1, 1), true);
    h.screen.write_text("a\tb\nc\rd", LineEnd::with);
    EXPECT_EQ(h.output.writes, 1);
    h.screen.write_text("", LineEnd::without);
    EXPECT_EQ(h.output.writes, 1) << "nothing to write";
    h.screen.write_text(string(100, 'z'), LineEnd::with);
    EXPECT_EQ(h.output.writes, 2);
}

TEST(RedirectedOutput, BeepWaitsThenPutsTheBellByte) {
    ScreenHarness h(start_at(1, 1), true);
    // One wait is expected for each bell, whether it comes from beep() or from a byte 7 inside
    // text.
    int waits = 0;
    h.screen.set_silence_wait([&] { ++waits; });
    h.screen.beep();
    h.screen.write_text("\a", LineEnd::without);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(h.output.bytes, "\a\a");
    EXPECT_EQ(h.display.bells, 0);
}

// Redirection stops the drawing but not the bookkeeping: colour, cursor position and visibility
// still follow each call, because the echo of typed keys goes to the screen and takes its place
// and colour from that state.
TEST(RedirectedOutput, ScreenOperationsWriteNothingToTheStream) {
    ScreenHarness h(start_at(10, 10), true);
    h.screen.select_colour(14, 1);
    h.screen.clear_screen();
    h.screen.place_cursor(5, 3);
    h.screen.reset_screen_mode(0);
    EXPECT_EQ(h.output.bytes, "");
    EXPECT_EQ(h.cursor(), (Position{5, 3}));
    EXPECT_EQ(h.screen.state().text_attribute, 0x1E);
    EXPECT_FALSE(h.screen.state().cursor_shown);
    EXPECT_TRUE(h.display.presents.empty());
    EXPECT_EQ(h.screen.memory().at(1, 1), host::Cell{}) << "the clear drew nothing";

    h.screen.echo_byte('e');
    EXPECT_EQ(h.text(5, 3, 1), "e") << "the line editor's echo goes to the screen";
    EXPECT_EQ(h.screen.memory().at(5, 3).attribute, 0x1E);
    EXPECT_EQ(h.display.presents.size(), 1u);
    EXPECT_EQ(h.output.bytes, "");
}

// Report bytes get no fit rule and no translation: the lone LF stays an LF, where write_text would
// send CR LF, and it still returns the column to 1.
TEST(RedirectedOutput, ReportBytesGoUnchangedAndTheColumnFollows) {
    ScreenHarness h(start_at(1, 1), true);
    h.screen.write_text(string(75, 'x'), LineEnd::without);
    h.screen.write_direct("\r\nError\tin\n");
    expect_stream_column(h, 1);
    h.screen.write_direct("ab");  // after the probe's "q" at column 1
    // The probe's "q" left column 2 and "ab" moves it to 4, so the next fill is 77 characters.
    expect_stream_column(h, 4);
    EXPECT_EQ(h.output.bytes, string(75, 'x') + "\r\nError\tin\n" + string(80, 'p') + "\r\nq" +
                                  "ab" + string(77, 'p') + "\r\nq");
    EXPECT_TRUE(h.display.presents.empty());
}

// The printer gets an LF after a CR, but a lone LF stays alone, unlike on the stream. A wrap at
// the edge of the screen is not sent, while the line end put in by the fit rule is: 20 characters
// from column 70 would end in column 89.
TEST(PrinterEcho, EveryWrittenByteFollowsItsScreenEffect) {
    struct Case {
        const char* name;
        Position from;
        Output output;
        string printed;
    };
    const std::vector<Case> cases{
        {"text and line end", {5, 1}, {"abc", LineEnd::with}, "abc\r\n"},
        {"CR gets an LF", {5, 1}, {"a\rb"}, "a\r\nb"},
        {"LF alone", {5, 1}, {"a\nb"}, "a\nb"},
        {"tab, bell and cursor bytes as themselves", {5, 1}, {"\t\a\v\x1c\f"}, "\t\a\v\x1c\f"},
        {"the wrap sends nothing", {5, 1}, {string(81, 'w')}, string(81, 'w')},
        {"the fit rule's line end is sent", {5, 70}, {string(20, 'f')}, "\r\n" + string(20, 'f')},
        {"the empty string with line end", {5, 70}, {"", LineEnd::with}, "\r\n"},
    };
    for (bool redirected : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(redirected ? "redirected" : "screen");
            ScreenHarness h(start_at(c.from.row, c.from.column), redirected);
            // The start position sets just the screen's cursor, so the stream is brought to the
            // same column with dashes, 69 of them for column 70. This has to happen before the
            // echo is turned on, or the dashes would be printed too.
            if (redirected)
                h.screen.write_text(string(static_cast<std::size_t>(c.from.column - 1), '-'),
                                    LineEnd::without);
            h.screen.state().printer_echo = true;
            h.screen.write_text(c.output.text, c.output.line_end);
            EXPECT_EQ(h.printer.received, c.printed);
        }
    }
}

// The first text runs with the echo off. After that the echo is on, and typed keys, reports, beeps
// and clears must still not reach the printer.
TEST(PrinterEcho, OffOrOutsideTextOutputSendsNothing) {
    ScreenHarness h(start_at(5, 1));
    h.screen.write_text("not echoed", LineEnd::with);
    h.screen.state().printer_echo = true;
    h.screen.echo_byte('e');
    h.screen.write_direct("\r\nreport\r\n");
    h.screen.beep();
    h.screen.clear_screen();
    EXPECT_EQ(h.printer.sends, 0);
}

// Each byte is shown first and then sent. The third send fails, so "c" is on the screen but not on
// paper, and "d", "e" and the line end are dropped.
TEST(PrinterEcho, AFailedSendRaises57AfterTheByteShows) {
    ScreenHarness h(start_at(5, 1));
    h.screen.state().printer_echo = true;
    h.printer.fail_from_send(3, host::PrinterStatus::out_of_paper);
    const auto failure =
        fakes::raised_by([&] { h.screen.write_text("abcde", LineEnd::with, caller); });
    ASSERT_TRUE(failure) << "no error raised";
    EXPECT_EQ(failure->code(), error::device_io_error);
    EXPECT_EQ(failure->site(), caller);
    EXPECT_EQ(h.printer.received, "ab");
    EXPECT_EQ(h.text(5, 1, 4), "abc?");
    EXPECT_EQ(h.cursor(), (Position{5, 4}));
    // The error must not skip the present at the end of the operation. The assertion also protects
    // the call to back() below from an empty list.
    ASSERT_EQ(h.display.presents.size(), 1u) << "what was written is shown";
    EXPECT_EQ(h.display.presents.back().cursor.column, 4);
}

TEST(PrinterEcho, AFailedSendStillWritesTheStreamBytes) {
    ScreenHarness h(start_at(5, 1), true);
    h.screen.state().printer_echo = true;
    // The "y" has joined the stream's bytes before its send fails, so the stream holds one byte
    // more than the printer; the error must not discard these collected bytes.
    h.printer.fail_from_send(2, host::PrinterStatus::write_fault);
    EXPECT_THROW(h.screen.write_text("xyz", LineEnd::with), RunTimeError);
    EXPECT_EQ(h.output.bytes, "xy");
    EXPECT_EQ(h.printer.received, "x");
}

}  // namespace
}  // namespace zentu::console
