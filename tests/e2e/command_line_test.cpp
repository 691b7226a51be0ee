// The Linux conventions around the program: --help and --version, settings it cannot use, and a
// printer command: its messages reach standard error only after the terminal is given back, and
// nothing of it outlives the program.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialogue_steps.hpp"
#include "dialogue_texts.hpp"
#include "pty_vterm.hpp"
#include "support/process_group.hpp"
#include "work_dir.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

using namespace texts;

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputWithoutTouchingTheTerminal) {
    struct Row {
        const char* argument;
        std::string starts_with;
    };
    const std::vector<Row> rows = {
        {"--help", "Usage: zentu [FF]\n"},
        {"--version", std::string("zentu ") + ZENTU_VERSION + "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        const WorkDir directory;
        PtyScreen terminal;
        const termios before = terminal.settings();
        ChildSpec child = zentu_child(directory, {}, {row.argument});
        child.stdout_path = directory.path_of("stdout");
        terminal.start(child);
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
        EXPECT_EQ(terminal.output(), "") << "nothing reaches the terminal";
        EXPECT_TRUE(same_settings(terminal.settings(), before));
        const std::string text = directory.read("stdout");
        EXPECT_TRUE(text.starts_with(row.starts_with)) << text;
        if (row.argument == std::string("--version")) {
            EXPECT_EQ(text, row.starts_with);
        }
    }
}

TEST(CommandLine, HelpAmongOtherArgumentsIsPartOfTheCommandTail) {
    const WorkDir directory;
    PtyScreen terminal;
    terminal.start(zentu_child(directory, {}, {"--help", "FF"}));
    ASSERT_TRUE(wait_for_text_at(terminal, 5, 3, input_prompt, {5, 46})) << terminal.dump();
    type(terminal, {"\r"});
    EXPECT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
}

TEST(CommandLine, SettingsThatCannotBeUsedStopTheProgramBeforeTheTerminalIsTouched) {
    struct Row {
        Environment environment;
        std::string message;  ///< the whole of standard error
    };
    const std::vector<Row> rows = {
        {{{"ZENTU_SPEAKER", "beeper"}},
         "zentu: ZENTU_SPEAKER=beeper is not known (auto, none or wav:PATH)\n"},
        {{{"ZENTU_SPEAKER", "wav:"}},
         "zentu: ZENTU_SPEAKER=wav: names no file (wav:PATH records to PATH)\n"},
        {{{"ZENTU_LPT2", "| "}},
         "zentu: ZENTU_LPT2=|  names no command (|COMMAND, e.g. |lp -o raw)\n"},
        {{{"ZENTU_LPT1", "|"}},
         "zentu: ZENTU_LPT1=| names no command (|COMMAND, e.g. |lp -o raw)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const WorkDir directory;
        PtyScreen terminal;
        const termios before = terminal.settings();
        terminal.start(zentu_child(directory, row.environment, {"FF"}));
        ASSERT_EQ(terminal.wait_for_exit(), 2) << terminal.dump();
        // Standard error is the terminal; the terminal itself still translates the line end.
        std::string expected = row.message;
        expected.insert(expected.size() - 1, "\r");
        EXPECT_EQ(terminal.output(), expected);
        EXPECT_TRUE(same_settings(terminal.settings(), before));
    }
}

TEST(CommandLine, EmptyPrinterSettingStopsTheScriptedProgram) {
    // An empty value cannot go through the terminal harness, which takes it for "unset".
    const WorkDir directory;
    const ScriptedRun run =
        run_scripted(directory, "", InputKind::file, {"FF"}, 20000, {{"ZENTU_LPT3", ""}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(
        run.errors,
        "zentu: ZENTU_LPT3 is empty (a device or file path, or |COMMAND; unset it for none)\n");
}

TEST(CommandLine, PrinterCommandMessagesFollowTheRestoredTerminal) {
    const WorkDir directory;
    PtyScreen terminal;
    terminal.answer_prompt(std::string(any_key), " ");
    // Named by its path: what the shell says of a bare name depends on every folder of PATH.
    terminal.start(zentu_child(
        directory, {{"ZENTU_LPT1", "|/nonexistent/no-such-printer-command -o raw"}}, {"FF"}));
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    EXPECT_NE(terminal.dump().find("Device I/O error"), std::string::npos) << terminal.dump();
    const std::string& output = terminal.output();
    const std::string message = "sh: 1: /nonexistent/no-such-printer-command: not found";
    const auto message_at = output.find(message);
    ASSERT_NE(message_at, std::string::npos) << terminal.dump();
    // The restore turns autowrap back on; the message comes after it, at the program's very end.
    const auto restored_at = output.rfind("\x1b[?7h");
    ASSERT_NE(restored_at, std::string::npos);
    EXPECT_GT(message_at, restored_at);
    EXPECT_EQ(output.substr(message_at), message + "\r\n");
}

/// A printer command that first records its process group in `directory`'s file "group".
std::string recording_command(const WorkDir& directory, const std::string& command) {
    return "|" + fakes::record_group_to(directory.path_of("group")) + command;
}

/// Expects that the printer command recorded in `directory` left no process of its group.
void expect_nothing_of_the_command_left(const WorkDir& directory) {
    const auto group = fakes::recorded_group(directory.path_of("group"));
    ASSERT_TRUE(group) << "the command did not start";
    EXPECT_EQ(fakes::members_left_after(*group, std::chrono::seconds(5)), std::vector<pid_t>{});
}

/// `zentu FF` run unattended in `directory` with `printer` as ZENTU_LPT1 and a silent speaker.
ChildLaunch form_feed_launch(const WorkDir& directory, const std::string& printer,
                             const TempFile& output, const TempFile& errors) {
    ChildLaunch launch = unattended_launch(directory, {"FF"}, output, errors);
    launch.environment.push_back("ZENTU_SPEAKER=none");
    launch.environment.push_back("ZENTU_LPT1=" + printer);
    return launch;
}

TEST(CommandLine, APrinterCommandIsWaitedForEvenWhenTheProgramStartsWithSigchldIgnored) {
    // A parent that ignores SIGCHLD passes that on through exec; the kernel would then drop the
    // command's exit status and a job that went through would be reported as failed.
    const WorkDir directory;
    const TempFile output;
    const TempFile errors;
    ChildLaunch launch =
        form_feed_launch(directory, "|cat > '" + directory.path_of("job") + "'", output, errors);
    launch.ignored_signals = {SIGCHLD};
    ChildProcess program(launch);
    EXPECT_EQ(wait_for_child(program, wait_bound_ms), 0);
    EXPECT_EQ(directory.read("job"), "\f\r\n");
    EXPECT_EQ(output.contents().find(" in module ZENTU "), std::string::npos) << output.contents();
}

TEST(CommandLine, NoPrinterCommandOutlivesTheProgramsEnd) {
    struct Row {
        const char* command;
        const char* report;  ///< the run-time error the end reports; nullptr: none
    };
    // The printer's timeout; a command that dies at once; a normal end, after which a process
    // that the command put in the background would run on.
    const std::vector<Row> rows = {
        {"yes > /dev/null", "Device timeout"},
        {"exit 3", "Device I/O error"},
        {"sleep 100 & cat > /dev/null", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        const WorkDir directory;
        const ScriptedRun run =
            run_scripted(directory, "", InputKind::file, {"FF"}, wait_bound_ms,
                         {{"ZENTU_LPT1", recording_command(directory, row.command)}});
        EXPECT_EQ(run.status, 0);
        if (row.report) {
            EXPECT_NE(run.output.find(std::string(row.report) + " in module ZENTU "),
                      std::string::npos)
                << run.output;
        } else {
            EXPECT_EQ(run.output.find(" in module ZENTU "), std::string::npos) << run.output;
        }
        expect_nothing_of_the_command_left(directory);
    }
}

TEST(CommandLine, NoPrinterCommandOutlivesAnEndFromOutside) {
    // The signal comes while the end waits for a command that never reads. The runs have no
    // terminal, whose hang-up at the program's end would stop the command in its stead; they go
    // on side by side, each waiting out the printer's time.
    const std::vector<int> signals = {SIGTERM, SIGHUP, SIGINT};
    struct Run {
        WorkDir directory;
        TempFile output;
        TempFile errors;
        std::unique_ptr<ChildProcess> program;
    };
    std::vector<Run> runs(signals.size());
    for (std::size_t index = 0; index < runs.size(); ++index) {
        Run& run = runs[index];
        run.program = std::make_unique<ChildProcess>(form_feed_launch(
            run.directory, recording_command(run.directory, "sleep 100"), run.output, run.errors));
        const std::string group_file = run.directory.path_of("group");
        for (int waited_ms = 0; !fakes::recorded_group(group_file) && waited_ms < wait_bound_ms;
             waited_ms += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(run.program->pid(), signals[index]);
    }
    for (std::size_t index = 0; index < runs.size(); ++index) {
        SCOPED_TRACE(signals[index]);
        // How it exits is the end's business (the wait's timeout is reported first).
        EXPECT_NE(wait_for_child(*runs[index].program, wait_bound_ms), timed_out_status);
        expect_nothing_of_the_command_left(runs[index].directory);
    }
}

}  // namespace
}  // namespace zentu::e2e
