// The fatal report on the terminal and in a redirected standard output, and the terminal given
// back as it was found.

#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>

#include "driver_script.hpp"
#include "pty_vterm.hpp"

namespace zentu::e2e {
namespace {

// Used in two ways: as the text that triggers the automatic key press, and as text that must be
// absent where no key is awaited.
const std::string prompt = "Hit any key to return to system";

TEST(FatalReport, ShowsTheMessageAndLocationOnTheNextLine) {
    struct Case {
        const char* script;
        const char* report;  ///< a regular expression for the report's line
    };
    // Joined to each case's message to form one pattern. The four spaces are literal and the hex
    // digits must be upper case: an ending of 1A2B:00FF matches, 1a2b:00ff does not.
    const std::string location = " in module ZENTU    at address [0-9A-F]{4}:[0-9A-F]{4}";
    const Case cases[] = {
        {"raise 53", "File not found"},
        {"raise 60", "Unprintable error"},
        {"color", "Illegal function call"},
        {"locate 0 5", "Illegal function call"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const DriverScript script(std::string("text \"before the error\"\n") + c.script + "\n");
        PtyScreen terminal;
        // Registered before the child starts, so the answer is in place whenever the prompt
        // appears.
        terminal.answer_prompt(prompt, " ");
        terminal.start(script.child());
        // A failed ASSERT leaves the whole test, so the remaining cases do not run; the EXPECT
        // checks below let the loop go on.
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

        EXPECT_EQ(terminal.trimmed_row(1), "before the error");
        // regex_match must cover the whole row, so any text before the message or after the
        // address fails the case.
        EXPECT_TRUE(std::regex_match(terminal.trimmed_row(2), std::regex(c.report + location)))
            << terminal.dump();
    }
}

TEST(FatalReport, AnExceptionThatNoOperationRaisesIsAnInternalErrorWithoutLocation) {
    const DriverScript script("text \"before the error\"\nthrow\n");
    PtyScreen terminal;
    terminal.set_answers_kitty_query(true);
    terminal.answer_prompt(prompt, " ");
    // Taken before the child starts, as the reference for the comparison after its exit.
    const termios before = terminal.settings();
    terminal.start(script.child());
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

    // An exact comparison, so a location after the message would fail here.
    EXPECT_EQ(terminal.trimmed_row(2), "Internal error") << terminal.dump();
    EXPECT_EQ(terminal.trimmed_row(4), prompt) << terminal.dump();
    EXPECT_TRUE(same_settings(before, terminal.settings()));
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.kitty_pops(), terminal.kitty_pushes());
}

TEST(FatalReport, FatalConditionsHaveNoLocation) {
    const DriverScript script("text \"x\"\nraise 0x9800\n");
    PtyScreen terminal;
    // No answer is registered for the prompt: this run has to end without a key press.
    terminal.start(script.child());
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    EXPECT_EQ(terminal.trimmed_row(2), "Requires DOS 2.10 or later");
    EXPECT_EQ(terminal.dump().find(prompt), std::string::npos);
}

TEST(FatalReport, RedirectedOutputHoldsJustTheReport) {
    const DriverScript script("raise 53\n");
    const TempFile output;
    PtyScreen terminal;
    terminal.start(script.child({}, output.path()));
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

    const std::string bytes = output.contents();
    // The pattern must cover the whole file: one line break, the report, one line break, and
    // nothing else.
    EXPECT_TRUE(std::regex_match(
        bytes,
        std::regex("\r\nFile not found in module ZENTU    at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << bytes;
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
    EXPECT_EQ(terminal.dump().find(prompt), std::string::npos) << "no key is awaited";
}

TEST(FatalReport, SameCallSiteSameAddress) {
    const DriverScript script("raise 53\n");
    std::string reports[2];
    for (auto& report : reports) {
        const TempFile output;
        PtyScreen terminal;
        terminal.start(script.child({}, output.path()));
        ASSERT_EQ(terminal.wait_for_exit(), 0);
        // Read inside the loop because the file object lives for one pass only.
        report = output.contents();
    }
    // Compares the full bytes of two separate runs, so the address has to be the same from one
    // process to the next.
    EXPECT_EQ(reports[0], reports[1]);
}

TEST(TerminalRestore, SettingsAfterTheRunAreThoseBeforeIt) {
    struct Case {
        const char* script;
        // Death by a signal is expected as 128 plus its number: with SIGFPE as 8 on Linux, the
        // division case expects 136.
        int exit_code;
    };
    const Case cases[] = {
        {"color 14 1\ncls\nline \"normal end\"\n", 0},
        {"text \"x\"\nraise 53\n", 0},
        // A division that the processor refuses crashes the program: the terminal is given back
        // before the signal's default action ends it.
        {"divide 1 0\n", 128 + SIGFPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const DriverScript script(c.script);
        PtyScreen terminal;
        terminal.set_answers_kitty_query(true);
        terminal.answer_prompt(prompt, " ");
        // Each case has a new terminal, so the reference settings are read anew each time.
        const termios before = terminal.settings();
        terminal.start(script.child());
        ASSERT_EQ(terminal.wait_for_exit(), c.exit_code) << terminal.dump();
        EXPECT_TRUE(same_settings(before, terminal.settings()));
        EXPECT_TRUE(terminal.cursor_visible());
        EXPECT_EQ(terminal.kitty_pops(), terminal.kitty_pushes());
    }
}

}  // namespace
}  // namespace zentu::e2e
