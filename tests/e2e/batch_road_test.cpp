// The batch road end to end, run as cron or make runs it (standard input at /dev/null, no TERM, no
// controlling terminal): a loop over many files, the exit status and the line on standard error
// of every way a run can fail, and the orderly end after a signal from outside.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dialogue_texts.hpp"
#include "pty_vterm.hpp"
#include "support/page_rule_text.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

/// File `index` of the loop: 1 to 400 lines of several lengths (empty, spaced, up to 900 bytes),
/// with form-feed lines of its own in every seventh file, one of them last in some.
std::string loop_input(int index) {
    const int lines = (index * 37) % 400 + 1;
    std::string text;
    for (int line = 1; line <= lines; ++line) {
        if (index % 7 == 0 && (line % 45 == 0 || line == lines)) {
            text += "\f\r\n";
        } else if (line % 11 == 0) {
            text += "\r\n";
        } else if (line % 97 == 0) {
            text += std::string(900, static_cast<char>('a' + index % 26)) + "\r\n";
        } else {
            text += " file " + std::to_string(index) + "  line " + std::to_string(line) + " \r\n";
        }
    }
    return text;
}

std::string numbered(const char* pattern, int index) {
    char name[16];
    std::snprintf(name, sizeof name, pattern, index);
    return name;
}

TEST(BatchRoad, ALoopOverManyFilesConvertsEveryOne) {
    constexpr int files = 300;
    const WorkDir directory;
    for (int i = 0; i < files; ++i) directory.write(numbered("f%03d.txt", i), loop_input(i));
    for (int i = 0; i < files; ++i) {
        SCOPED_TRACE(i);
        const bool pack = i % 3 == 0;
        std::vector<std::string> arguments = {"--convert"};
        if (pack) arguments.emplace_back("--pack");
        arguments.push_back(numbered("f%03d.txt", i));
        arguments.push_back(numbered("f%03d.prn", i));
        const ScriptedRun run = run_unattended(directory, arguments);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(directory.read(numbered("f%03d.prn", i)),
                  fakes::page_rule_text(loop_input(i), pack));
    }
    // Each input unchanged beside its converted copy, and nothing else: no doc.tmp left.
    std::vector<std::string> expected;
    for (int i = 0; i < files; ++i) {
        expected.push_back(numbered("f%03d.prn", i));
        expected.push_back(numbered("f%03d.txt", i));
    }
    EXPECT_EQ(directory.entries(), expected);
    for (int i = 0; i < files; ++i)
        EXPECT_EQ(directory.read(numbered("f%03d.txt", i)), loop_input(i));
}

/// 60 lines: the converted text holds 58, a form-feed line, 2, and the closing form-feed line.
std::string sixty_lines() {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += " line " + std::to_string(i) + " of text\r\n";
    return text;
}

/// The fatal report's line as the batch road writes it, as a regular expression.
std::string report_line(std::string_view message) {
    return texts::literally(message) + std::string(texts::location) + "\n";
}

/// The line that names what is wrong with a command line, then the usage, as a regular expression.
std::string usage_after(std::string_view problem) {
    return texts::literally("zentu: " + std::string(problem) +
                            "\nUsage: zentu [FF]\n       zentu --convert [--pack] IN NEW\n") +
           "[\\s\\S]*";
}

TEST(BatchRoad, EveryOutcomeHasItsStatusAndItsLineOnStandardError) {
    const std::string text = sixty_lines();
    const std::string plain = fakes::page_rule_text(text, false);
    const std::string packed = fakes::page_rule_text(text, true);
    const std::string refusal = texts::literally(texts::refusal) + "\n";
    struct Row {
        const char* what;
        std::function<void(const WorkDir&)> prepare;  ///< after in.txt holds the sixty lines
        std::vector<std::string> arguments;
        int status;
        std::string errors;  ///< all of standard error, as a regular expression
        std::map<std::string, std::optional<std::string>> files_after;  ///< empty value: absent
        std::optional<std::uint64_t> file_size_limit_bytes = std::nullopt;
    };
    const auto nothing = [](const WorkDir&) {};
    const auto keep = [](const char* name, const char* bytes) {
        return [=](const WorkDir& d) { d.write(name, bytes); };
    };
    const auto read_only = [](const char* name, const char* bytes) {
        return [=](const WorkDir& d) {
            d.write(name, bytes);
            ASSERT_EQ(::chmod(d.path_of(name).c_str(), 0444), 0);
        };
    };
    const std::vector<Row> rows = {
        {"S",
         nothing,
         {"--convert", "in.txt", "out.prn"},
         0,
         "",
         {{"in.txt", text}, {"out.prn", plain}, {"doc.tmp", std::nullopt}}},
        {"P",
         nothing,
         {"--convert", "--pack", "in.txt", "out.prn"},
         0,
         "",
         {{"out.prn", packed}, {"doc.tmp", std::nullopt}}},
        {"P, the options the other way round",
         nothing,
         {"--pack", "--convert", "IN.TXT", "out"},
         0,
         "",
         {{"out", packed}}},
        {"a name after --",
         keep("-in.txt", "a\r\n"),
         {"--convert", "--", "-in.txt", "-out.prn"},
         0,
         "",
         {{"-out.prn", "a\r\n\f\r\n"}}},
        {"an existing target replaced",
         keep("out.prn", "old"),
         {"--convert", "in.txt", "out.prn"},
         0,
         "",
         {{"out.prn", plain}, {"doc.tmp", std::nullopt}}},
        {"the new name is the input",
         nothing,
         {"--convert", "in.txt", "in.txt"},
         0,
         "",
         {{"in.txt", plain}, {"doc.tmp", std::nullopt}}},
        {"names in code page 437",
         keep("café.txt", "a b\r\n"),
         {"--convert", "--pack", "café.txt", "résumé.prn"},
         0,
         "",
         {{"café.txt", "a b\r\n"}, {"résumé.prn", "ab\r\n\f\r\n"}}},
        {"a read-only input",
         read_only("ro.txt", "x\r\n"),
         {"--convert", "ro.txt", "out.prn"},
         0,
         "",
         {{"ro.txt", "x\r\n"}, {"out.prn", "x\r\n\f\r\n"}}},

        {"a missing input",
         nothing,
         {"--convert", "nothere.txt", "out.prn"},
         1,
         refusal,
         {{"nothere.txt", std::nullopt}, {"out.prn", std::nullopt}, {"doc.tmp", std::nullopt}}},
        {"an empty input",
         keep("empty.txt", ""),
         {"--convert", "empty.txt", "out.prn"},
         1,
         refusal,
         {{"empty.txt", ""}, {"out.prn", std::nullopt}, {"doc.tmp", std::nullopt}}},
        {"an input name too long for DOS",
         keep("annual-report.txt", "a\r\n"),
         {"--convert", "annual-report.txt", "out.prn"},
         1,
         report_line("Bad file name"),
         {{"out.prn", std::nullopt}, {"doc.tmp", std::nullopt}}},
        {"a wildcard",
         nothing,
         {"--convert", "in*.txt", "out.prn"},
         1,
         report_line("Bad file name"),
         {{"out.prn", std::nullopt}, {"doc.tmp", std::nullopt}}},
        {"a missing directory",
         nothing,
         {"--convert", "nodir/in.txt", "out.prn"},
         1,
         report_line("Path not found"),
         {{"doc.tmp", std::nullopt}}},
        {"a directory",
         [](const WorkDir& d) { ASSERT_EQ(::mkdir(d.path_of("sub").c_str(), 0755), 0); },
         {"--convert", "sub", "out.prn"},
         1,
         report_line("Path/File access error"),
         {{"doc.tmp", std::nullopt}}},
        {"the input is the work file",
         keep("doc.tmp", "mine\r\n"),
         {"--convert", "DOC.TMP", "out.prn"},
         1,
         report_line("File already open"),
         {{"doc.tmp", "mine\r\n"}, {"out.prn", std::nullopt}}},
        {"a doc.tmp already there",
         keep("doc.tmp", "keep\r\n"),
         {"--convert", "in.txt", "out.prn"},
         1,
         // The address of the dialogue's own call: the same paginator.
         texts::literally("File already exists in module ZENTU    at address 7FD4:0015\n"),
         {{"doc.tmp", "keep\r\n"}, {"out.prn", std::nullopt}, {"in.txt", text}}},
        {"a new name too long for DOS",
         nothing,
         {"--convert", "in.txt", "annual-report.prn"},
         1,
         report_line("Bad file name"),
         {{"annual-report.prn", std::nullopt}, {"doc.tmp", plain}}},
        {"an empty new name",
         nothing,
         {"--convert", "in.txt", ""},
         1,
         report_line("Bad file name or number"),
         {{"doc.tmp", plain}}},
        {"a read-only target",
         read_only("out.prn", "old"),
         {"--convert", "in.txt", "out.prn"},
         1,
         report_line("Path/File access error"),
         {{"out.prn", "old"}, {"doc.tmp", plain}}},
        {"the printer as the new name: no printer on this road",
         nothing,
         {"--convert", "in.txt", "LPT1"},
         1,
         report_line("Device unavailable"),
         {{"doc.tmp", plain}}},
        {"a full disk",
         nothing,
         {"--convert", "in.txt", "out.prn"},
         1,
         report_line("Disk full"),
         {{"in.txt", text}, {"out.prn", std::nullopt}},
         1000},

        {"--convert alone",
         nothing,
         {"--convert"},
         2,
         usage_after("--convert takes two names, the input file and the new file (0 given)"),
         {{"doc.tmp", std::nullopt}}},
        {"one name",
         nothing,
         {"--convert", "in.txt"},
         2,
         usage_after("--convert takes two names, the input file and the new file (1 given)"),
         {{"doc.tmp", std::nullopt}}},
        {"three names",
         nothing,
         {"--convert", "in.txt", "out.prn", "more.prn"},
         2,
         usage_after("--convert takes two names, the input file and the new file (3 given)"),
         {{"out.prn", std::nullopt}, {"doc.tmp", std::nullopt}}},
        {"--pack without --convert",
         nothing,
         {"--pack", "in.txt", "out.prn"},
         2,
         usage_after("--pack needs --convert"),
         {{"out.prn", std::nullopt}}},
        {"an unknown option",
         nothing,
         {"--convert", "--quiet", "in.txt", "out.prn"},
         2,
         usage_after("unknown option --quiet"),
         {{"out.prn", std::nullopt}}},
        {"--help after --convert",
         nothing,
         {"--convert", "in.txt", "out.prn", "--help"},
         2,
         usage_after("unknown option --help"),
         {{"out.prn", std::nullopt}}},
        {"a name that code page 437 cannot spell",
         nothing,
         {"--convert", "in.txt", "日本.prn"},
         2,
         usage_after("日本.prn has a character that code page 437 lacks"),
         {{"日本.prn", std::nullopt}, {"doc.tmp", std::nullopt}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const WorkDir directory;
        directory.write("in.txt", text);
        row.prepare(directory);
        const ScriptedRun run = run_unattended(directory, row.arguments, row.file_size_limit_bytes);
        EXPECT_EQ(run.status, row.status) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(std::regex_match(run.errors, std::regex(row.errors))) << run.errors;
        EXPECT_EQ(run.errors.find('\x1b'), std::string::npos);
        for (const auto& [name, contents] : row.files_after) {
            if (contents) {
                EXPECT_TRUE(directory.exists(name)) << name;
                EXPECT_EQ(directory.read(name), *contents) << name;
            } else {
                EXPECT_FALSE(directory.exists(name)) << name;
            }
        }
    }
}

TEST(BatchRoad, OnATerminalItLeavesTheTerminalAloneAndWritesOnlyItsLine) {
    struct Row {
        const char* what;
        const char* input;
        int status;
        std::string shown;  ///< all that reaches the terminal
    };
    const std::vector<Row> rows = {
        {"converted", "in.txt", 0, ""},
        {"refused", "nothere.txt", 1, std::string(texts::refusal) + "\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const WorkDir directory;
        directory.write("in.txt", "a line\r\n");
        PtyScreen terminal;
        const termios before = terminal.settings();
        terminal.start(zentu_child(directory, {}, {"--convert", row.input, "out.prn"}));
        ASSERT_EQ(terminal.wait_for_exit(), row.status) << terminal.dump();
        // No query, no mode, no colour: the terminal shows the line and nothing else.
        EXPECT_EQ(terminal.output(), row.shown);
        EXPECT_TRUE(same_settings(terminal.settings(), before));
        EXPECT_EQ(directory.exists("out.prn"), row.status == 0);
    }
}

/// Lines enough that a conversion takes a while: `megabytes` of them.
std::string large_input(std::size_t megabytes) {
    const std::string line = "a line of the large input, long enough to fill a page of text\r\n";
    std::string text;
    text.reserve(megabytes << 20);
    while (text.size() + line.size() <= megabytes << 20) text += line;
    return text;
}

/// Whether the conversion was stopped with doc.tmp begun and the new name not yet made.
enum class Stop { mid_conversion, too_late };

/// Starts a batch conversion of in.txt, stops it (SIGSTOP) as soon as doc.tmp appears, sends it
/// `signal_number` and lets it go on.
Stop signal_mid_conversion(const WorkDir& directory, ChildProcess& child, int signal_number) {
    const std::string work_file = directory.path_of("doc.tmp");
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_bound_ms);
    struct stat info {};
    while (::stat(work_file.c_str(), &info) != 0) {
        if (child.ended() || std::chrono::steady_clock::now() > give_up) return Stop::too_late;
        std::this_thread::yield();
    }
    ::kill(child.pid(), SIGSTOP);
    if (directory.exists("out.prn") || child.ended()) {
        ::kill(child.pid(), SIGCONT);
        return Stop::too_late;
    }
    ::kill(child.pid(), signal_number);
    ::kill(child.pid(), SIGCONT);
    return Stop::mid_conversion;
}

TEST(BatchRoad, ASignalFromOutsideEndsTheRunInOrder) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signal_number);
        // A machine fast enough to finish before the stop gets a larger input the next time.
        bool landed = false;
        for (std::size_t megabytes = 16; !landed && megabytes <= 256; megabytes *= 2) {
            const WorkDir directory;
            const std::string text = large_input(megabytes);
            directory.write("in.txt", text);
            const TempFile output;
            const TempFile errors;
            ChildProcess child(
                unattended_launch(directory, {"--convert", "in.txt", "out.prn"}, output, errors));
            landed = signal_mid_conversion(directory, child, signal_number) == Stop::mid_conversion;
            const int status = wait_for_child(child, wait_bound_ms);
            // Stopped in the moment between the last look for an end and the new name's making,
            // the run completes: too late as well.
            if (landed && status == 0 && directory.exists("out.prn")) landed = false;
            if (!landed) {
                EXPECT_EQ(status, 0);
                continue;
            }
            EXPECT_EQ(status, 128 + signal_number);
            EXPECT_EQ(output.contents(), "");
            EXPECT_EQ(errors.contents(), "") << "no report";
            EXPECT_FALSE(directory.exists("out.prn"));
            // The work file closed with what was written, a start of the converted text, as the
            // dialogue's orderly end leaves it.
            const std::string work = directory.read("doc.tmp");
            const std::string converted = fakes::page_rule_text(text, false);
            EXPECT_LE(work.size(), converted.size());
            EXPECT_EQ(work, converted.substr(0, work.size()));
            EXPECT_EQ(directory.read("in.txt").size(), text.size());
        }
        EXPECT_TRUE(landed) << "every conversion ended before the signal";
    }
}

}  // namespace
}  // namespace zentu::e2e
