// The screen driver's own contract: a script it cannot read ends it at once with exit code 2.

#include <gtest/gtest.h>

#include <string>

#include "driver_script.hpp"
#include "pty_vterm.hpp"

namespace zentu::e2e {
namespace {

TEST(ScreenDriver, RejectsABadScriptBeforeTouchingTheTerminal) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"cls\nbogus 1\n", "screen_driver: line 2: unknown command: bogus"},
        {"text \"open", "screen_driver: line 1: unterminated text"},
        {"locate x 1", "screen_driver: line 1: not a number: x"},
        {"text \"\\q\"", "screen_driver: line 1: unknown escape \\q"},
        {"cls extra", "screen_driver: line 1: unexpected words after the command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const DriverScript script(c.script);
        PtyScreen terminal;
        terminal.start(script.child());
        EXPECT_EQ(terminal.wait_for_exit(), 2);
        EXPECT_EQ(terminal.trimmed_row(1), c.message);
        EXPECT_EQ(terminal.output().find('\x1b'), std::string::npos) << "no escape sequence sent";
    }
}

// Row 1 collects three times ab, then \x41 as A, an escaped backslash and an escaped quote. The
// direct text brings its own CR LF and lands on row 2, the empty line ends that row, and the
// nested repeats give 2 x 2 = 4 dashes on row 3.
TEST(ScreenDriver, PerformsEscapesRepeatsAndDirectOutput) {
    const DriverScript script(
        "# a comment line\n"
        "\n"
        "repeat 3 text \"ab\"\n"
        "text \"\\x41\\\\\\\"\"\n"
        "direct \"\\r\\nnext\"\n"
        "line \"\"\n"
        "repeat 2 repeat 2 text \"-\"\n");
    PtyScreen terminal;
    terminal.start(script.child());
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    EXPECT_EQ(terminal.trimmed_row(1), "abababA\\\"");
    EXPECT_EQ(terminal.trimmed_row(2), "next");
    EXPECT_EQ(terminal.trimmed_row(3), "----");
}

}  // namespace
}  // namespace zentu::e2e
