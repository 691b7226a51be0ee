// Every road from the start to the end of the program, run without a terminal: standard input
// from a file, standard output and error to files. Each road writes exactly its bytes and ends
// with its exit code, also when the files still open at the end cannot be written out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogue_texts.hpp"
#include "support/page_rule_text.hpp"
#include "work_dir.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

using texts::literally;
using texts::report;

const std::string crlf = "\r\n";

std::string str(std::string_view text) {
    return std::string(text);
}

std::string input_screen() {
    return crlf + str(texts::banner) + crlf + str(texts::input_prompt);
}

std::string goodbye() {
    return str(texts::goodbye) + std::string(56, ' ') + crlf;
}

/// What a run that quits at the first prompt writes.
std::string quit_at_once() {
    return input_screen() + crlf + goodbye();
}

/// One run of a program: the environment is the test's own without the variables the program
/// reads, then a silent speaker, then `environment` (an empty value stays in, as an empty
/// variable).
struct RoadRun {
    std::vector<std::string> arguments;  ///< arguments[0] is the program's path
    std::vector<std::pair<std::string, std::string>> environment;
    std::string input;
    std::optional<std::uint64_t> file_size_limit_bytes;
};

struct Result {
    int status = -1;
    std::string output;
    std::string errors;
};

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// Runs in `directory` in a session of its own, so that no terminal is reachable.
Result run_in(const WorkDir& directory, const RoadRun& run, int timeout_ms = wait_bound_ms) {
    const std::string input_path = directory.path_of(".input");
    const std::string output_path = directory.path_of(".output");
    const std::string errors_path = directory.path_of(".errors");
    directory.write(".input", run.input);

    ChildLaunch launch;
    launch.arguments = run.arguments;
    launch.environment = scripted_environment(run.environment);
    launch.working_directory = directory.path();
    launch.session = ChildSession::own;
    launch.input = ChildStream::file(input_path);
    launch.output = ChildStream::file(output_path);
    launch.errors = ChildStream::file(errors_path);
    // Every file of the run is limited, standard output too: the limits used here leave room for
    // the reports. The program ignores SIGXFSZ, so that a write beyond the limit answers EFBIG.
    launch.file_size_limit_bytes = run.file_size_limit_bytes;
    ChildProcess child(launch);

    Result result;
    result.status = wait_for_child(child, timeout_ms);
    result.output = read_file(output_path);
    result.errors = read_file(errors_path);
    return result;
}

/// How many times `pattern` matches in `text`.
std::size_t matches(const std::string& text, const std::string& pattern) {
    const std::regex expression(pattern);
    return static_cast<std::size_t>(std::distance(
        std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()));
}

/// A line of 40 bytes and CR LF as a driver writes it to a channel.
const std::string forty = "0123456789012345678901234567890123456789";

/// The driver script lines that write `count` lines of `forty` to `channel`.
std::string forty_lines(int channel, int count) {
    return "repeat " + std::to_string(count) + " write_line " + std::to_string(channel) + " \"" +
           forty + "\"\n";
}

/// How a road starts: the program or the screen driver, and what it is given.
struct Start {
    bool driver = false;      ///< the screen driver with `script` instead of the program
    std::string script;       ///< the driver's script
    std::string dos_version;  ///< the driver's --dos, when not empty
    std::string input;        ///< standard input
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::uint64_t> file_size_limit_bytes;
};

Start program(std::string input,
              std::vector<std::pair<std::string, std::string>> environment = {}) {
    Start start;
    start.input = std::move(input);
    start.environment = std::move(environment);
    return start;
}

Start driver(std::string script, std::string dos_version = {},
             std::vector<std::pair<std::string, std::string>> environment = {}) {
    Start start;
    start.driver = true;
    start.script = std::move(script);
    start.dos_version = std::move(dos_version);
    start.environment = std::move(environment);
    return start;
}

/// The driver with `script`, no file growing beyond `limit_bytes`.
Start limited_driver(std::string script, std::uint64_t limit_bytes) {
    Start start = driver(std::move(script));
    start.file_size_limit_bytes = limit_bytes;
    return start;
}

std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

// Every road of the table ends with exit code 0; only a numeric support that fails to start
// would give another, and this build has none that can fail.
TEST(StartAndEndRoads, EachRoadWritesItsBytesAndEndsWithExitCodeZero) {
    struct Case {
        const char* name;
        Start start;
        std::string expected_output;  ///< a regular expression for all of standard output
        std::vector<std::pair<std::string, std::string>> files_after = {};
        const char* once = nullptr;  ///< a text that stands exactly once in the output
        std::vector<std::pair<std::string, std::string>> files_before = {};  ///< over in.txt
    };
    const std::string up_to_the_menu = input_screen() + "in.txt" + crlf +
                                       str(texts::new_name_prompt) + "out.txt" + crlf +
                                       str(texts::menu) + crlf;
    const std::string requires_dos = "\r\nRequires DOS 2.10 or later\r\n";
    const std::string ran = "direct \"ran\\r\\n\"\n";
    const std::pair<std::string, std::string> in_file = {"in.txt", "text\r\n"};
    // Within the limit: the reports on standard output; beyond it: 50 lines for a channel.
    constexpr std::uint64_t limit_bytes = 1000;
    const std::string fifty_lines = repeated(forty + crlf, 50);
    const std::string cut_short = fifty_lines.substr(0, limit_bytes);
    const std::string five_lines = repeated(forty + crlf, 5);
    // A conversion whose work file meets the file-size limit: the limit is a full disk.
    constexpr std::uint64_t work_file_limit_bytes = 50 * 1024;
    const std::string long_input = repeated(forty + crlf, 4000);
    Start limited_conversion = program("in.txt\rout.txt\rS");
    limited_conversion.file_size_limit_bytes = work_file_limit_bytes;
    const Case cases[] = {
        {"normal end: Enter at the input prompt", program("\r"), literally(quit_at_once())},
        {"the end of the input at the menu's key poll",
         program("in.txt\rout.txt\r"),
         literally(up_to_the_menu),
         {in_file}},
        {"a numbered error", program("a*b\r"),
         literally(input_screen() + "a*b" + crlf) + report("Bad file name")},
        // The stream receives a line input's text only once it is finished with Enter: the break
        // report follows the prompt, where the cursor of the stream stands.
        {"Ctrl-C in the line input", program("abc\x03"),
         literally(input_screen() + str(texts::break_report))},
        {"Ctrl-C in the second line input",
         program("in.txt\rout\x03"),
         literally(input_screen() + "in.txt" + crlf + str(texts::new_name_prompt) +
                   str(texts::break_report)),
         {in_file}},
        {"Ctrl-C before anything is typed", program("\003def\r"),
         literally(input_screen() + str(texts::break_report))},

        {"DOS 2.00", driver(ran, "2.00"), literally(requires_dos)},
        {"DOS 2.09", driver(ran, "2.09"), literally(requires_dos)},
        {"DOS 2.10 runs", driver(ran, "2.10"), "ran\r\n"},
        {"DOS 3.30 runs", driver(ran, "3.30"), "ran\r\n"},
        {"DOS 1.0 ends at once", driver(ran, "1.0"), ""},
        // The DOS 1 check comes before NO87, the DOS 2.10 check after it.
        {"DOS 1.0 with NO87", driver(ran, "1.0", {{"NO87", "x"}}), ""},
        {"DOS 2.00 with NO87", driver(ran, "2.00", {{"NO87", "x"}}),
         literally("x\r\n" + requires_dos)},

        {"NO87 with a value after spaces", program("\r", {{"NO87", "  x"}}),
         literally("x\r\n" + quit_at_once())},
        {"NO87 keeps its inner and trailing spaces", program("\r", {{"NO87", " a b  "}}),
         literally("a b  \r\n" + quit_at_once())},
        {"NO87 empty", program("\r", {{"NO87", ""}}), literally(quit_at_once())},
        {"NO87 only spaces", program("\r", {{"NO87", "   "}}), literally(quit_at_once())},

        // The write-out of a channel at the end is cut short by the file-size limit: reported
        // once, the channel freed, and the end completes.
        {"a channel that cannot be written out at the end",
         limited_driver("open_output 1 \"big.txt\"\n" + forty_lines(1, 50), limit_bytes),
         report("Disk full"),
         {{"big.txt", cut_short}},
         "Disk full"},
        {"the other channels are still written out",
         limited_driver("open_output 1 \"big.txt\"\nopen_output 2 \"small.txt\"\n" +
                            forty_lines(1, 50) + forty_lines(2, 5),
                        limit_bytes),
         report("Disk full"),
         {{"big.txt", cut_short}, {"small.txt", five_lines}},
         "Disk full"},
        {"two channels fail: each is reported",
         limited_driver("open_output 3 \"three.txt\"\nopen_output 2 \"two.txt\"\n" +
                            forty_lines(3, 50) + forty_lines(2, 50),
                        limit_bytes),
         report("Disk full") + report("Disk full"),
         {{"two.txt", cut_short}, {"three.txt", cut_short}}},
        {"a conversion beyond the file-size limit: the disk is full and the old target stays",
         limited_conversion,
         literally(up_to_the_menu + str(texts::progress_start) + "in.txt") + "[^\\r\\n]*\\r\\n" +
             report("Disk full"),
         {{"out.txt", "the old target\r\n"},
          {"doc.tmp", fakes::page_rule_text(long_input, false).substr(0, work_file_limit_bytes)}},
         "Disk full",
         {{"in.txt", long_input}, {"out.txt", "the old target\r\n"}}},
        {"channels within the limit close cleanly",
         limited_driver("open_output 1 \"small.txt\"\n" + forty_lines(1, 5) + ran, limit_bytes),
         "ran\r\n",
         {{"small.txt", five_lines}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkDir directory;
        directory.write("in.txt", "text\r\n");
        for (const auto& [name, contents] : c.files_before) directory.write(name, contents);
        RoadRun run;
        if (c.start.driver) {
            directory.write("script", c.start.script);
            run.arguments.push_back(SCREEN_DRIVER_PATH);
            if (!c.start.dos_version.empty()) {
                run.arguments.push_back("--dos");
                run.arguments.push_back(c.start.dos_version);
            }
            run.arguments.push_back(directory.path_of("script"));
        } else {
            run.arguments.push_back(ZENTU_PATH);
        }
        run.environment = c.start.environment;
        run.input = c.start.input;
        run.file_size_limit_bytes = c.start.file_size_limit_bytes;

        const Result result = run_in(directory, run);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(std::regex_match(result.output, std::regex(c.expected_output)))
            << "output: " << testing::PrintToString(result.output);
        EXPECT_EQ(result.errors, "") << "nothing goes to standard error";
        if (c.once != nullptr) {
            EXPECT_EQ(matches(result.output, c.once), 1u);
        }
        for (const auto& [name, contents] : c.files_after) {
            EXPECT_EQ(directory.read(name), contents) << name;
        }
    }
}

}  // namespace
}  // namespace zentu::e2e
