// The address in a fatal report names the dialogue's failing call from the program's table of
// fixed addresses: one address for each call, on every road to it. Every road of the dialogue's
// failures is pinned here, so that a change which moves an address shows.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

std::string repeated(const std::string& line, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += line;
    return text;
}

/// A work file limit well below the converted text, well above the screen's output.
constexpr std::uint64_t full_disk_bytes = 64 * 1024;
/// About 300 KiB of text: lines of 40 bytes, plain or each with a NUL, which the text files read
/// line by line instead of lending them in runs.
const std::string plain_lines = repeated(std::string(40, 'p') + "\r\n", 7000);
const std::string lines_with_nul =
    repeated(std::string(20, 'n') + '\0' + std::string(19, 'n') + "\r\n", 7000);

TEST(ReportAddress, EveryRoadOfTheDialoguesFailuresHasItsFixedAddress) {
    struct Row {
        const char* what;
        std::function<void(const WorkDir&)> prepare;  ///< after in.txt holds "a line"
        std::vector<std::string> arguments;
        Environment environment;
        const char* keys;
        const char* report;
        std::optional<std::uint64_t> file_size_limit_bytes = std::nullopt;
    };
    const auto nothing = [](const WorkDir&) {};
    const auto keep = [](const char* name, const std::string& bytes) {
        return [=](const WorkDir& d) { d.write(name, bytes); };
    };
    const std::vector<Row> rows = {
        {"the printer road without a printer",
         nothing,
         {"FF"},
         {},
         "",
         "Device unavailable in module ZENTU    at address F649:0033"},
        {"the printer road on a printer that takes nothing",
         nothing,
         {"FF"},
         {{"ZENTU_LPT1", "/dev/full"}},
         "",
         "Out of paper in module ZENTU    at address F649:0033"},
        {"the main routine's second line input",
         nothing,
         {},
         {},
         "in.txt\r",
         "Input past end of file in module ZENTU    at address F649:0054"},
        {"the input check: a wildcard",
         nothing,
         {},
         {},
         "a*b\r",
         "Bad file name in module ZENTU    at address D1B7:0014"},
        {"the input check: a missing directory",
         nothing,
         {},
         {},
         "nodir\\in.txt\r",
         "Path not found in module ZENTU    at address D1B7:0014"},
        {"the input check: a directory",
         [](const WorkDir& d) { ASSERT_EQ(::mkdir(d.path_of("sub").c_str(), 0755), 0); },
         {},
         {},
         "sub\r",
         "Path/File access error in module ZENTU    at address D1B7:0014"},
        {"the paginator: the input is the work file",
         keep("doc.tmp", "mine\r\n"),
         {},
         {},
         "doc.tmp\rout.txt\rS",
         "File already open in module ZENTU    at address 7FD4:0015"},
        {"the paginator: a work file left over",
         keep("doc.tmp", "left over\r\n"),
         {},
         {},
         "in.txt\rout.txt\rS",
         "File already exists in module ZENTU    at address 7FD4:0015"},
        // The same line write fails on both: the plain lines go out as lent runs, the lines with
        // a NUL one by one.
        {"the paginator: a full disk, plain lines",
         keep("in.txt", plain_lines),
         {},
         {},
         "in.txt\rout.txt\rS",
         "Disk full in module ZENTU    at address 7FD4:002A",
         full_disk_bytes},
        {"the paginator: a full disk, lines with a NUL",
         keep("in.txt", lines_with_nul),
         {},
         {},
         "in.txt\rout.txt\rS",
         "Disk full in module ZENTU    at address 7FD4:002A",
         full_disk_bytes},
        {"the replacement: an empty new name",
         nothing,
         {},
         {},
         "in.txt\r\rS",
         "Bad file name or number in module ZENTU    at address D1B7:0014"},
        {"the replacement: a read-only target",
         [](const WorkDir& d) {
             d.write("out.txt", "old\r\n");
             ASSERT_EQ(::chmod(d.path_of("out.txt").c_str(), 0444), 0);
         },
         {},
         {},
         "in.txt\rout.txt\rS",
         "Path/File access error in module ZENTU    at address D1B7:002F"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const WorkDir directory;
        directory.write("in.txt", "a line\r\n");
        row.prepare(directory);
        const ScriptedRun run =
            run_scripted(directory, row.keys, InputKind::file, row.arguments, wait_bound_ms,
                         row.environment, row.file_size_limit_bytes);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find(row.report), std::string::npos) << run.output;
    }
}

// The batch road calls the dialogue's own probe, paginator and replacement: their addresses.
TEST(ReportAddress, TheBatchRoadReportsTheDialoguesAddresses) {
    struct Row {
        const char* what;
        std::string input;
        std::vector<std::string> arguments;
        const char* report;
        std::optional<std::uint64_t> file_size_limit_bytes = std::nullopt;
    };
    const std::vector<Row> rows = {
        {"the input check",
         "a line\r\n",
         {"--convert", "a*b", "out.prn"},
         "Bad file name in module ZENTU    at address D1B7:0014\n"},
        {"a full disk, plain lines",
         plain_lines,
         {"--convert", "in.txt", "out.prn"},
         "Disk full in module ZENTU    at address 7FD4:002A\n",
         full_disk_bytes},
        {"a full disk, lines with a NUL",
         lines_with_nul,
         {"--convert", "in.txt", "out.prn"},
         "Disk full in module ZENTU    at address 7FD4:002A\n",
         full_disk_bytes},
        {"the replacement",
         "a line\r\n",
         {"--convert", "in.txt", ""},
         "Bad file name or number in module ZENTU    at address D1B7:0014\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const WorkDir directory;
        directory.write("in.txt", row.input);
        const ScriptedRun run = run_unattended(directory, row.arguments, row.file_size_limit_bytes);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, row.report);
    }
}

}  // namespace
}  // namespace zentu::e2e
