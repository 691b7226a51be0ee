// Every road out of the program on a terminal gives the terminal back as it was found: the same
// settings, the cursor visible and no kitty keyboard flags left pushed. The terminal answers the
// kitty keyboard query, so that the program pushes its flags; the program runs as a shell's job,
// so that a stop signal stops it.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "dialogue_steps.hpp"
#include "dialogue_texts.hpp"
#include "driver_script.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

const std::string any_key(texts::any_key);

/// How many times `text` stands on the screen.
std::size_t times_shown(const PtyScreen& terminal, std::string_view text) {
    const std::string screen = terminal.dump();
    std::size_t count = 0;
    for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1))
        ++count;
    return count;
}

bool input_prompt_shown(PtyScreen& terminal) {
    return wait_for_text_at(terminal, 5, 3, texts::input_prompt, {5, 46});
}

/// The terminal as the program must leave it, having taken it: given back, nothing left unread
/// for the shell, the Alt modes saved and keypad transmit turned on.
void expect_given_back(PtyScreen& terminal, const termios& before) {
    EXPECT_EQ(terminal_left_changed(terminal, before), "");
    EXPECT_EQ(terminal.take_input_left(), "") << "key releases left for the shell";
    EXPECT_GE(times_sent(terminal, alt_modes_saved), 1u);
    EXPECT_GE(times_sent(terminal, keypad_transmit), 1u);
}

/// A terminal that answers the kitty query, with the program started on it as a job, `ignored`
/// the signals it starts with ignored. It encodes the release of Enter and of a Shift key before
/// it reads each pop of the flags.
struct Session {
    WorkDir directory;
    PtyScreen terminal;
    termios before{};

    explicit Session(std::vector<int> ignored = {}) {
        directory.write("in.txt", "text\r\n");
        terminal.set_answers_kitty_query(true);
        terminal.set_keys_after_kitty_pop("\x1b[13;1:3u\x1b[57441;1:3u");
        terminal.set_runs_as_job(true);
        terminal.set_ignored_signals(std::move(ignored));
        before = terminal.settings();
        terminal.start(zentu_child(directory));
    }
};

TEST(TerminalRoads, EveryRoadGivesTheTerminalBack) {
    struct Case {
        const char* name;
        std::function<void(Session&)> drive;  ///< from the input prompt to the end
        int exit_code;
        std::function<void(const PtyScreen&)> check = [](const PtyScreen&) {};
    };
    // One key, once the program waits for it: a key typed while the prompt is new is thrown away.
    const auto answer_the_prompt = [](Session& session) {
        ASSERT_TRUE(session.terminal.wait_for_text(any_key)) << session.terminal.dump();
        ASSERT_TRUE(session.terminal.wait_until_polling()) << session.terminal.dump();
        session.terminal.send_keys(" ");
    };
    const auto no_prompt = [](const PtyScreen& terminal) {
        EXPECT_EQ(times_shown(terminal, any_key), 0u) << terminal.dump();
        EXPECT_EQ(times_shown(terminal, texts::goodbye), 0u) << terminal.dump();
    };
    const auto ended_by = [](int signal_number) {
        return [signal_number](Session& session) { session.terminal.send_signal(signal_number); };
    };
    std::vector<Case> cases = {
        {"normal end", [](Session& session) { session.terminal.send_keys("\r"); }, 0,
         [](const PtyScreen& terminal) {
             // The screen keeps the program's last text.
             EXPECT_EQ(terminal.trimmed_row(23), "   " + std::string(texts::goodbye))
                 << terminal.dump();
             EXPECT_EQ(times_shown(terminal, any_key), 0u);
         }},
        {"a fatal error, the prompt answered by one key",
         [&](Session& session) {
             session.terminal.send_keys("a*b\r");
             answer_the_prompt(session);
         },
         0,
         [](const PtyScreen& terminal) {
             EXPECT_TRUE(
                 std::regex_match(terminal.trimmed_row(7),
                                  std::regex("Bad file name" + std::string(texts::location))))
                 << terminal.dump();
             EXPECT_EQ(terminal.trimmed_row(9), any_key) << terminal.dump();
         }},
        {"Ctrl-C",
         [&](Session& session) {
             session.terminal.send_keys("abc\x03");
             answer_the_prompt(session);
         },
         0,
         [](const PtyScreen& terminal) {
             EXPECT_EQ(terminal.trimmed_row(5), "  " + std::string(texts::input_prompt) + "abc" +
                                                    std::string(texts::break_report))
                 << terminal.dump();
             EXPECT_EQ(terminal.trimmed_row(6), any_key) << terminal.dump();
         }},
        {"SIGTERM", ended_by(SIGTERM), 128 + SIGTERM, no_prompt},
        {"SIGHUP", ended_by(SIGHUP), 128 + SIGHUP, no_prompt},
        {"SIGINT from outside", ended_by(SIGINT), 128 + SIGINT, no_prompt},
        {"SIGQUIT", ended_by(SIGQUIT), 128 + SIGQUIT, no_prompt},
        {"SIGTSTP, SIGCONT, then Enter",
         [](Session& session) {
             PtyScreen& terminal = session.terminal;
             terminal.send_signal(SIGTSTP);
             ASSERT_TRUE(terminal.wait_for_stop()) << terminal.dump();
             // Stopped, the terminal is the shell's again, as it was before the program.
             expect_given_back(terminal, session.before);
             // What the shell shows meanwhile; the program draws its screen again when it goes on.
             terminal.feed("\x1b[H\x1b[2J$ ");
             terminal.send_signal(SIGCONT);
             ASSERT_TRUE(input_prompt_shown(terminal)) << terminal.dump();
             EXPECT_EQ(terminal.trimmed_row(2), texts::banner) << terminal.dump();
             EXPECT_EQ(terminal.kitty_pushes(), terminal.kitty_pops() + 1)
                 << "the flags are pushed again";
             EXPECT_EQ(times_sent(terminal, alt_modes_saved), 2u) << "the Alt modes set again";
             EXPECT_EQ(times_sent(terminal, keypad_transmit), 2u) << "keypad transmit again";
             terminal.send_keys("\r");
         },
         0,
         [](const PtyScreen& terminal) {
             EXPECT_EQ(terminal.trimmed_row(23), "   " + std::string(texts::goodbye))
                 << terminal.dump();
         }},
    };
    // Every other signal whose default ends the process ends the run as SIGTERM does; a crash
    // signal gives the terminal back and then ends the program as its default action does.
    for (const int signal_number :
         {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT, SIGIO,
          SIGRTMIN, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS})
        cases.push_back(
            {strsignal(signal_number), ended_by(signal_number), 128 + signal_number, no_prompt});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        PtyScreen& terminal = session.terminal;
        ASSERT_TRUE(input_prompt_shown(terminal)) << terminal.dump();
        ASSERT_EQ(terminal.kitty_pushes(), 1) << "the program pushes its flags once";
        c.drive(session);
        ASSERT_EQ(terminal.wait_for_exit(), c.exit_code) << terminal.dump();
        expect_given_back(terminal, session.before);
        c.check(terminal);
    }
}

TEST(TerminalRoads, ASignalIgnoredAtTheStartStaysIgnored) {
    // As under nohup, or after `trap '' HUP INT` in the script that starts the program.
    Session session({SIGHUP, SIGINT, SIGUSR1});
    PtyScreen& terminal = session.terminal;
    ASSERT_TRUE(input_prompt_shown(terminal)) << terminal.dump();
    ASSERT_TRUE(terminal.wait_until_polling()) << terminal.dump();
    for (const int signal_number : {SIGHUP, SIGINT, SIGUSR1}) terminal.send_signal(signal_number);
    // A signal it took would have woken it: it still waits for a key, takes the keys typed after
    // the signals and ends as asked.
    ASSERT_TRUE(terminal.wait_until_polling()) << terminal.dump();
    terminal.send_keys("abc");
    ASSERT_TRUE(terminal.wait_for_text(std::string(texts::input_prompt) + "abc"))
        << terminal.dump();
    terminal.send_keys("\x7f\x7f\x7f\r");
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    EXPECT_EQ(terminal.trimmed_row(23), "   " + std::string(texts::goodbye)) << terminal.dump();
    expect_given_back(terminal, session.before);
}

TEST(TerminalRoads, AFileSizeLimitIsAFullDisk) {
    // The work file meets the limit: "Disk full", the old target kept, the terminal given back.
    const WorkDir directory;
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "a line of the input that fills the work file\r\n";
    directory.write("in.txt", text);
    directory.write("out.txt", "the old target\r\n");
    PtyScreen terminal;
    terminal.set_answers_kitty_query(true);
    terminal.set_file_size_limit(50 * 1024);
    terminal.answer_prompt(any_key, " ");
    const termios before = terminal.settings();
    terminal.start(zentu_child(directory));
    ASSERT_TRUE(input_prompt_shown(terminal)) << terminal.dump();
    terminal.send_keys("in.txt\rout.txt\r");
    ASSERT_TRUE(terminal.wait_for_text("[S]tart")) << terminal.dump();
    terminal.send_keys("S");
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

    EXPECT_NE(terminal.dump().find("Disk full"), std::string::npos) << terminal.dump();
    EXPECT_EQ(times_shown(terminal, any_key), 1u) << terminal.dump();
    EXPECT_EQ(directory.read("out.txt"), "the old target\r\n");
    expect_given_back(terminal, before);
}

TEST(TerminalRoads, InAWindowOfFewerRowsTheShellGoesOnAFreshLineBelowTheScreen) {
    WorkDir directory;
    directory.write("in.txt", "text\r\n");
    PtyScreen terminal(17, 80);
    terminal.start(zentu_child(directory));
    ASSERT_TRUE(input_prompt_shown(terminal)) << terminal.dump();
    type(terminal, {"in.txt\r"});
    ASSERT_TRUE(wait_for_text_at(terminal, 9, 4, texts::new_name_prompt, {9, 62}))
        << terminal.dump();
    type(terminal, {"out.txt\r"});
    ASSERT_TRUE(wait_for_text_at(terminal, 11, 4, texts::menu)) << terminal.dump();
    type(terminal, {"S"});
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

    // The goodbye row lies below the window. The rows moved up by one, the last visible line of
    // the dialogue ("Completed!" on row 15) intact, and the cursor starts the empty last row.
    const std::string completed = std::string(15, ' ') + std::string(texts::completed);
    EXPECT_EQ(terminal.trimmed_row(14), completed) << terminal.dump();
    EXPECT_EQ(terminal.trimmed_row(12), "   Converting in.txt to include form feeds");
    EXPECT_EQ(terminal.trimmed_row(16), "");
    EXPECT_EQ(terminal.row_text(17), std::string(80, ' '));
    EXPECT_EQ(terminal.cursor(), (Position{17, 1})) << terminal.dump();
    EXPECT_TRUE(terminal.cursor_visible());
    // What a shell writes next stands on that line alone.
    terminal.feed("$ ");
    EXPECT_EQ(terminal.trimmed_row(17), "$");
    EXPECT_EQ(terminal.trimmed_row(14), completed);
}

TEST(TerminalRoads, KeysTypedAheadDoNotAnswerThePrompt) {
    Session session;
    PtyScreen& terminal = session.terminal;
    ASSERT_TRUE(input_prompt_shown(terminal)) << terminal.dump();
    // A bad name and more keys in one write: all of it is typed before the error is met.
    terminal.send_keys("a*b\rxyz");
    ASSERT_TRUE(terminal.wait_for_text(any_key)) << terminal.dump();
    ASSERT_TRUE(terminal.wait_until_polling()) << "waits for a key; screen:\n" << terminal.dump();
    EXPECT_EQ(terminal.unread_input(), 0u) << "the typed keys are taken";
    terminal.settle(300);
    EXPECT_TRUE(terminal.running()) << terminal.dump();
    EXPECT_EQ(times_shown(terminal, any_key), 1u);
    EXPECT_EQ(terminal.dump().find("xyz"), std::string::npos) << terminal.dump();

    terminal.send_keys("q");
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    expect_given_back(terminal, session.before);
}

TEST(TerminalRoads, WithOutputRedirectedTheReportGoesThereAndNothingWaits) {
    const WorkDir directory;
    const TempFile output;
    PtyScreen terminal;
    terminal.set_answers_kitty_query(true);
    const termios before = terminal.settings();
    ChildSpec child = zentu_child(directory);
    child.stdout_path = output.path();
    terminal.start(child);
    // The prompt goes to the stream; the line editor's echo to the screen.
    ASSERT_TRUE(terminal.wait_until([&](const PtyScreen&) {
        return output.contents().find(texts::input_prompt) != std::string::npos;
    })) << output.contents();
    terminal.send_keys("a*b\rxyz");
    ASSERT_EQ(terminal.wait_for_exit(), 0) << "no key is awaited; screen:\n" << terminal.dump();

    const std::string bytes = output.contents();
    EXPECT_TRUE(std::regex_search(
        bytes, std::regex("a\\*b\r\n\r\nBad file name" + std::string(texts::location) + "\r\n$")))
        << testing::PrintToString(bytes);
    EXPECT_EQ(bytes.find(texts::any_key), std::string::npos);
    // Keypad transmit and every other sequence go to the terminal, never into the stream.
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << testing::PrintToString(bytes);
    EXPECT_EQ(times_shown(terminal, any_key), 0u) << terminal.dump();
    expect_given_back(terminal, before);
}

TEST(TerminalRoads, AWriteOutThatFailsForEverIsReportedOnce) {
    // No file may grow at all: every write-out of the channel is refused.
    const DriverScript script(
        "open_output 1 \"out.txt\"\n"
        "repeat 20 write_line 1 \"a line for the file\"\n"
        "line \"lines written\"\n");
    const WorkDir directory;
    PtyScreen terminal;
    terminal.set_answers_kitty_query(true);
    terminal.set_file_size_limit(0);
    terminal.answer_prompt(any_key, " ");
    const termios before = terminal.settings();
    ChildSpec child = script.child();
    child.working_directory = directory.path();
    terminal.start(child);
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

    EXPECT_EQ(terminal.trimmed_row(1), "lines written") << terminal.dump();
    EXPECT_TRUE(std::regex_match(terminal.trimmed_row(3),
                                 std::regex("Disk full" + std::string(texts::location))))
        << terminal.dump();
    EXPECT_EQ(times_shown(terminal, "Disk full"), 1u) << terminal.dump();
    EXPECT_EQ(times_shown(terminal, any_key), 1u) << terminal.dump();
    EXPECT_EQ(directory.read("out.txt"), "");
    EXPECT_GE(terminal.kitty_pushes(), 1);
    expect_given_back(terminal, before);
}

}  // namespace
}  // namespace zentu::e2e
