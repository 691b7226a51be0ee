// The real program scripted, without any terminal: standard input from a file or a pipe, standard
// output to a file. The output is the dialogue's text as CR LF lines with no escape byte; the end
// of the input, bad names and the printer road end as their rules say, always with exit status 0.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "dialogue_texts.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

using texts::literally;
using texts::report;

const std::string crlf = "\r\n";
const std::string input_text = "first  line\r\n  second line  \r\n";
const std::string converted = input_text + "\f\r\n";
const std::string converted_packed = "firstline\r\nsecondline\r\n\f\r\n";

std::string str(std::string_view text) {
    return std::string(text);
}

/// The empty line and the banner that every input screen begins with.
std::string input_screen() {
    return crlf + str(texts::banner) + crlf;
}

/// A line input as the stream shows it: the prompt, the finished text, a line end.
std::string answered(std::string_view prompt, std::string_view text) {
    return str(prompt) + str(text) + crlf;
}

std::string up_to_the_menu(std::string_view input_name, std::string_view new_name) {
    return input_screen() + answered(texts::input_prompt, input_name) +
           answered(texts::new_name_prompt, new_name) + str(texts::menu) + crlf;
}

std::string progress(std::string_view name) {
    return str(texts::progress_start) + str(name) + str(texts::progress_end) + crlf;
}

std::string completed() {
    return std::string(12, ' ') + str(texts::completed) + std::string(24, ' ') + crlf;
}

std::string goodbye() {
    return str(texts::goodbye) + std::string(56, ' ') + crlf;
}

void expect_plain_stream(const ScriptedRun& run) {
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "an escape byte in the stream";
    EXPECT_EQ(run.errors, "") << "nothing goes to standard error";
}

TEST(DialogueScripted, ConversionRunsAsAByteStream) {
    struct Case {
        const char* name;
        InputKind kind;
        std::string input;
        std::string expected_output;
        std::string expected_file;
    };
    const std::string dialogue = up_to_the_menu("in.txt", "out.txt");
    const std::string start_end = progress("in.txt") + completed() + goodbye();
    const std::string pack_end = "Packing and adding form feeds..." + crlf + start_end;
    const Case cases[] = {
        {"S from a file", InputKind::file, "in.txt\rout.txt\rS", dialogue + start_end, converted},
        {"p through a pipe", InputKind::pipe, "in.txt\rout.txt\rp", dialogue + pack_end,
         converted_packed},
        // LF is ignored by the line input; at the menu it is one more key that does nothing.
        {"CR LF line ends", InputKind::file, "in.txt\r\nout.txt\r\ns", dialogue + start_end,
         converted},
        // Backspace and Esc edit the line; the stream shows only the finished text.
        {"edited names", InputKind::pipe, "inx\b.txt\rjunk\x1bout.txt\rP", dialogue + pack_end,
         converted_packed},
        {"a refused name first", InputKind::pipe, "missing.txt\rin.txt\rout.txt\rS",
         input_screen() + answered(texts::input_prompt, "missing.txt") + str(texts::refusal) +
             crlf + dialogue + start_end,
         converted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkDir directory;
        directory.write("in.txt", input_text);
        const ScriptedRun run = run_scripted(directory, c.input, c.kind);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.expected_output);
        expect_plain_stream(run);
        EXPECT_EQ(directory.entries(), (std::vector<std::string>{"in.txt", "out.txt"}));
        EXPECT_EQ(directory.read("out.txt"), c.expected_file);
        EXPECT_EQ(directory.read("in.txt"), input_text);
    }
}

TEST(DialogueScripted, EndOfInput) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected_output;  ///< a regular expression for all of the output
    };
    const Case cases[] = {
        // At the menu's key poll the end of the input is a normal end, without a message; the
        // paginator has not run, so there is no work file either.
        {"at the menu", "in.txt\rout.txt\r", literally(up_to_the_menu("in.txt", "out.txt"))},
        // In a line input it is error 62; the text typed so far may be shown as the cursor goes
        // to its end.
        {"in the input name", "in.tx",
         literally(input_screen() + str(texts::input_prompt)) + "(in\\.tx)?" +
             report("Input past end of file")},
        {"before any byte", "",
         literally(input_screen() + str(texts::input_prompt)) + report("Input past end of file")},
        {"in the new name", "in.txt\rout",
         literally(input_screen() + answered(texts::input_prompt, "in.txt") +
                   str(texts::new_name_prompt)) +
             "(out)?" + report("Input past end of file")},
    };
    for (const auto& c : cases) {
        for (InputKind kind : {InputKind::file, InputKind::pipe}) {
            SCOPED_TRACE(std::string(c.name) + (kind == InputKind::file ? ", file" : ", pipe"));
            const WorkDir directory;
            directory.write("in.txt", input_text);
            const ScriptedRun run = run_scripted(directory, c.input, kind);
            EXPECT_EQ(run.status, 0);
            EXPECT_TRUE(std::regex_match(run.output, std::regex(c.expected_output))) << run.output;
            EXPECT_EQ(run.output.find(texts::goodbye), std::string::npos);
            expect_plain_stream(run);
            EXPECT_EQ(directory.entries(), std::vector<std::string>{"in.txt"});
            EXPECT_EQ(directory.read("in.txt"), input_text);
        }
    }
}

TEST(DialogueScripted, BadNamesEndWithTheirNumberedError) {
    struct Case {
        const char* name;
        std::string input;
        std::string before_report;  ///< the output up to the report
        const char* message;
        std::map<std::string, std::string> files_after;
        bool work_file_there = false;  ///< a doc.tmp exists before the run
    };
    const std::string unchanged_work_file = "an earlier work file\r\n";
    const Case cases[] = {
        {"a wildcard in the input name",
         "a*b\r",
         input_screen() + answered(texts::input_prompt, "a*b"),
         "Bad file name",
         {{"in.txt", input_text}}},
        {"a missing directory",
         "nodir\\in.txt\r",
         input_screen() + answered(texts::input_prompt, "nodir\\in.txt"),
         "Path not found",
         {{"in.txt", input_text}}},
        {"a directory as the input",
         "sub\r",
         input_screen() + answered(texts::input_prompt, "sub"),
         "Path/File access error",
         {{"in.txt", input_text}}},
        // An empty new name fails in the target replacement, after the conversion: the work
        // file keeps the converted text.
        {"an empty new name",
         "in.txt\r\rS",
         up_to_the_menu("in.txt", "") + progress("in.txt") + completed(),
         "Bad file name or number",
         {{"in.txt", input_text}, {"doc.tmp", converted}}},
        // The work file itself as the input is refused before anything is written.
        {"doc.tmp as the input",
         "doc.tmp\rout.txt\rS",
         up_to_the_menu("doc.tmp", "out.txt") + progress("doc.tmp"),
         "File already open",
         {{"in.txt", input_text}, {"doc.tmp", unchanged_work_file}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkDir directory;
        directory.write("in.txt", input_text);
        if (c.work_file_there) directory.write("doc.tmp", unchanged_work_file);
        std::filesystem::create_directory(directory.path_of("sub"));
        const ScriptedRun run = run_scripted(directory, c.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(std::regex_match(run.output,
                                     std::regex(literally(c.before_report) + report(c.message))))
            << run.output;
        expect_plain_stream(run);

        std::vector<std::string> names = {"sub"};
        for (const auto& [name, contents] : c.files_after) {
            names.push_back(name);
            EXPECT_EQ(directory.read(name), contents) << name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(directory.entries(), names);
    }
}

/// Whether a printer device that the program would find on its own is there.
bool host_has_a_printer() {
    return access("/dev/usb/lp0", W_OK) == 0 || access("/dev/lp0", W_OK) == 0;
}

TEST(DialogueScripted, CommandWordChoosesTheRoad) {
    struct Case {
        std::vector<std::string> arguments;
        bool printer_road;
    };
    const Case cases[] = {
        {{"FF"}, true},     {{"ff"}, true},   {{" FF "}, true},    {{"fF"}, true},
        {{"", "FF"}, true}, {{"FF1"}, false}, {{"F", "F"}, false}, {{"FF\t"}, false},
        {{"-"}, false},     {{}, false},
    };
    if (host_has_a_printer()) GTEST_SKIP() << "this machine has a printer device";
    for (const auto& c : cases) {
        std::string trace = "arguments:";
        for (const auto& argument : c.arguments) trace += " [" + argument + "]";
        SCOPED_TRACE(trace);
        const WorkDir directory;
        const ScriptedRun run = run_scripted(directory, "\r", InputKind::file, c.arguments);
        EXPECT_EQ(run.status, 0);
        if (c.printer_road) {
            // No printer is configured: the form feed cannot be sent.
            EXPECT_TRUE(std::regex_match(run.output, std::regex(report("Device unavailable"))))
                << run.output;
        } else {
            EXPECT_EQ(run.output, input_screen() + answered(texts::input_prompt, "") + goodbye());
        }
        expect_plain_stream(run);
        EXPECT_EQ(directory.entries(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace zentu::e2e
