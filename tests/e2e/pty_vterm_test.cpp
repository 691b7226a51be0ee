// The harness itself, driven by the shell: what the other end-to-end tests rely on.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "pty_vterm.hpp"

namespace zentu::e2e {
namespace {

// Runs short /bin/sh commands as children of a PtyScreen and checks the harness's own view of
// them: cells, cursor, raw output, exit status. Most tests follow one path: optional feeding or
// setup, start, wait_for_exit, then reading the screen. Where the parent must act while the child
// runs, the test first waits for text that shows the child is ready for it.
ChildSpec shell(std::string command) {
    return {{"/bin/sh", "-c", std::move(command)}, {}, {}, {}};
}

TEST(PtyScreen, ShowsWhatTheChildWritesOverWhatWasFed) {
    PtyScreen terminal;
    terminal.feed("old line one\r\nold line two\r\n");
    // The text covers columns 5 to 7 of the fed row 2, so "old line two" becomes "old NEWe two"
    // and the cursor stops at column 8. Colour 93 is bright yellow, index 8 + 3 = 11.
    terminal.start(shell(R"(printf '\033[2;5H\033[1;5;7;93;44mNEW\033[0m\033[?25l'; exit 3)"));
    EXPECT_EQ(terminal.wait_for_exit(), 3);

    EXPECT_EQ(terminal.trimmed_row(1), "old line one");
    EXPECT_EQ(terminal.trimmed_row(2), "old NEWe two");
    EXPECT_EQ(terminal.row_text(3), std::string(80, ' '));
    EXPECT_EQ(terminal.glyph(2, 5), U'N');
    const CellView cell = terminal.cell(2, 5);
    EXPECT_EQ(cell.foreground, (CellColour{CellColour::Kind::indexed, 11, {}}));
    EXPECT_EQ(cell.background, (CellColour{CellColour::Kind::indexed, 4, {}}));
    EXPECT_TRUE(cell.bold && cell.blink && cell.reverse);
    EXPECT_EQ(terminal.cell(2, 8).foreground.kind, CellColour::Kind::terminal_default);
    EXPECT_EQ(terminal.cursor(), (Position{2, 8}));
    EXPECT_FALSE(terminal.cursor_visible());
    EXPECT_NE(terminal.output().find("NEW"), std::string::npos);
}

TEST(PtyScreen, ReadsTrueColourAndWideGlyphsAsUtf8) {
    PtyScreen terminal;
    // The octal bytes are UTF-8: E2 96 92 is U+2592 and C3 87 is U+00C7. Each fills one cell, so
    // column 2 holds the second glyph.
    terminal.start(shell(R"(printf '\033[38;2;255;255;85;48;2;0;0;170m\342\226\222\303\207')"));
    EXPECT_EQ(terminal.wait_for_exit(), 0);
    EXPECT_EQ(terminal.trimmed_row(1), "\u2592\u00C7");
    EXPECT_EQ(terminal.glyph(1, 1), U'\u2592');
    const CellView cell = terminal.cell(1, 2);
    EXPECT_EQ(cell.foreground, (CellColour{CellColour::Kind::rgb, -1, {0xFF, 0xFF, 0x55}}));
    EXPECT_EQ(cell.background, (CellColour{CellColour::Kind::rgb, -1, {0x00, 0x00, 0xAA}}));
}

// The child asks where the cursor is, as the program does at start, and prints the answer.
constexpr const char* ask_cursor =
    R"(stty raw -echo; printf '\033[6n\033[c' >/dev/tty;)"
    R"( reply=$(dd bs=1 count=6 2>/dev/null </dev/tty | od -An -c | tr -d ' \n');)"
    R"( stty sane; printf '\r\n[%s]' "$reply")";

TEST(PtyScreen, AnswersCursorQueriesUnlessTold) {
    PtyScreen answering;
    answering.feed("\033[7;3H");
    answering.start(shell(ask_cursor));
    EXPECT_EQ(answering.wait_for_exit(), 0);
    // The fed cursor position gives the six-byte reply ESC [ 7 ; 3 R, just what dd reads. od shows
    // ESC as 033, and the CR LF before the answer moves it from row 7 to row 8.
    EXPECT_EQ(answering.trimmed_row(8), R"([033[7;3R])") << answering.dump();

    PtyScreen silent;
    // Set before the start, so that it holds when the child sends its query.
    silent.set_answers_queries(false);
    silent.start(shell("stty raw -echo; printf '\\033[6n'; sleep 0.3; stty sane; printf quiet"));
    EXPECT_EQ(silent.wait_for_exit(), 0);
    EXPECT_EQ(silent.trimmed_row(1), "quiet");
}

TEST(PtyScreen, TypesKeysAndAnswersPrompts) {
    PtyScreen terminal;
    terminal.answer_prompt("Press a key", "x", 10000);
    terminal.start(shell("printf 'Press a key'; read answer; printf '\\r\\ngot %s' \"$answer\""));
    // The echoed x shows that the prompt was answered; an Enter sent earlier would end the read
    // with an empty answer.
    ASSERT_TRUE(terminal.wait_for_text("Press a keyx"));
    terminal.send_keys("\r");
    EXPECT_EQ(terminal.wait_for_exit(), 0);
    EXPECT_EQ(terminal.trimmed_row(3), "got x");  // the echoed Enter moved to row 2
}

TEST(PtyScreen, ResizeReachesTheChild) {
    PtyScreen terminal;
    terminal.start(
        shell("trap 'printf \"size %s\" \"$(stty size)\"; exit 0' WINCH;"
              " printf ready; while :; do sleep 0.05; done"));
    // "ready" is printed after the trap is set. A resize before that would be ignored, and the
    // loop ends only through the trap.
    ASSERT_TRUE(terminal.wait_for_text("ready"));
    terminal.resize(24, 100);
    EXPECT_EQ(terminal.wait_for_exit(), 0);
    EXPECT_EQ(terminal.trimmed_row(1), "readysize 24 100");
    EXPECT_EQ(terminal.columns(), 100);
}

TEST(PtyScreen, ShowsTheLastOutputOfAChildThatEndsRightAfterIt) {
    PtyScreen terminal;
    terminal.start(
        shell("i=0; while [ $i -lt 3000 ]; do printf 'line %d\\r\\n' $i; i=$((i+1)); done;"
              " printf last"));
    EXPECT_EQ(terminal.wait_for_exit(), 0);
    // Every numbered line ends in CR LF, so "last" stands alone on the bottom row.
    EXPECT_EQ(terminal.trimmed_row(24), "line 2999") << terminal.dump();
    EXPECT_EQ(terminal.trimmed_row(25), "last") << terminal.dump();
    EXPECT_EQ(terminal.output().find("MARK"), std::string::npos)
        << "the harness's mark is not shown";
}

TEST(PtyScreen, KeepsTheSlaveSettingsReadable) {
    PtyScreen terminal;
    const termios before = terminal.settings();
    terminal.start(shell("stty raw -echo"));
    EXPECT_EQ(terminal.wait_for_exit(), 0);
    // The child leaves the terminal raw, and the change must still be visible after its exit.
    EXPECT_FALSE(same_settings(before, terminal.settings()));
}

TEST(PtyScreen, KillsAChildThatDoesNotEnd) {
    PtyScreen terminal;
    terminal.start(shell("sleep 10"));
    int status = 0;
    // The macro turns the expected failure into a pass, and fails if the wait reports none.
    EXPECT_NONFATAL_FAILURE(status = terminal.wait_for_exit(200), "did not end");
    EXPECT_EQ(status, timed_out_status);
}

}  // namespace
}  // namespace zentu::e2e
