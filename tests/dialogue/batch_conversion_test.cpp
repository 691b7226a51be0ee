// The batch conversion over the in-memory text files: its command line, and the dialogue's file
// road after S or P taken call for call.

#include "dialogue/batch_conversion.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "errors/raise_error.hpp"
#include "support/memory_text_files.hpp"
#include "support/page_rule_text.hpp"

namespace zentu::dialogue {
namespace {

// Puts a program name in front, as in main's arguments, so that rows list only what the user
// types. The array has no closing null pointer, unlike main's, so the count is its only bound.
BatchLine read(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "zentu");
    return read_batch_line(static_cast<int>(arguments.size()), arguments.data());
}

// The first argument decides whether this is a batch line at all: `in.txt --convert a b` is none,
// while `--pack a b` is a batch line with a mistake in it. After that, `--pack` may stand anywhere
// before a `--`, which turns everything behind it into names. Empty names pass here; an empty new
// name fails only in the conversion.
TEST(BatchLine, ReadsTheNamesAndThePackOptionAndRefusesTheRest) {
    struct Row {
        std::vector<const char*> arguments;
        BatchLineKind kind;
        BatchCommand command;  ///< when usable
        std::string problem;   ///< when unusable
    };
    const std::vector<Row> rows = {
        {{}, BatchLineKind::none, {}, ""},
        {{"FF"}, BatchLineKind::none, {}, ""},
        {{"-"}, BatchLineKind::none, {}, ""},
        {{"in.txt", "--convert", "a", "b"}, BatchLineKind::none, {}, ""},
        {{"--convert", "in.txt", "out.txt"},
         BatchLineKind::usable,
         {false, "in.txt", "out.txt"},
         ""},
        {{"--convert", "--pack", "a", "b"}, BatchLineKind::usable, {true, "a", "b"}, ""},
        {{"--pack", "--convert", "a", "b"}, BatchLineKind::usable, {true, "a", "b"}, ""},
        {{"--convert", "a", "--pack", "b"}, BatchLineKind::usable, {true, "a", "b"}, ""},
        {{"--convert", "--", "--pack", "-"}, BatchLineKind::usable, {false, "--pack", "-"}, ""},
        {{"--convert", "", ""}, BatchLineKind::usable, {false, "", ""}, ""},
        {{"--convert"},
         BatchLineKind::unusable,
         {},
         "--convert takes two names, the input file and the new file (0 given)"},
        {{"--convert", "a", "b", "c"},
         BatchLineKind::unusable,
         {},
         "--convert takes two names, the input file and the new file (3 given)"},
        {{"--pack", "a", "b"}, BatchLineKind::unusable, {}, "--pack needs --convert"},
        {{"--convert", "-p", "a", "b"}, BatchLineKind::unusable, {}, "unknown option -p"},
        {{"--convert", "a", "b", "--version"},
         BatchLineKind::unusable,
         {},
         "unknown option --version"},
    };
    for (const auto& row : rows) {
        std::string line;
        for (const char* argument : row.arguments) line += std::string(argument) + " ";
        SCOPED_TRACE(line);
        const BatchLine read_line = read(row.arguments);
        EXPECT_EQ(read_line.kind, row.kind);
        EXPECT_EQ(read_line.problem, row.problem);
        // The command means something only for a usable line, so the other rows leave it empty and
        // it is not compared.
        if (row.kind != BatchLineKind::usable) continue;
        EXPECT_EQ(read_line.command.pack, row.command.pack);
        EXPECT_EQ(read_line.command.input_name, row.command.input_name);
        EXPECT_EQ(read_line.command.new_name, row.command.new_name);
    }
}

// Has spaces at the start, in the middle and at the end of a line, so that the expected texts with
// and without packing can differ.
const std::string input_text = "  a  line  \r\nsecond line\r\n";

TEST(BatchConversion, TakesTheDialoguesFileRoadAfterSOrP) {
    // The calls of the dialogue's probe, paginator and replacement after S or P, up to the
    // replacement of the new name.
    const std::vector<std::string> conversion_calls = {
        "open in.txt 1 4", "close 1", "open in.txt 1 1",  "open doc.tmp 2 2",
        "close 1",         "close 2", "open out.txt 1 4", "close 1"};
    // Appends the calls that replace the target to the shared ones, for the rows that get through
    // the whole conversion.
    const auto then = [&](std::vector<std::string> replacement) {
        std::vector<std::string> calls = conversion_calls;
        calls.insert(calls.end(), replacement.begin(), replacement.end());
        return calls;
    };
    // A run ends either with an outcome or with an error, so each row fills just one of the two.
    // `calls` must match in full and in order.
    struct Row {
        const char* what;
        BatchCommand command;
        std::map<std::string, std::string> before;
        std::optional<BatchOutcome> outcome;  ///< none: a run-time error
        std::optional<ErrorCode> error;
        std::vector<std::string> calls;
        std::map<std::string, std::string> after;
    };
    // Opening a missing name for the probe creates it. That is why a missing input is deleted
    // again, and why the fresh out.txt is deleted before doc.tmp is renamed to it. The out.txt
    // that already holds text is replaced in one call instead. The refused empty input existed
    // before the run, so it is kept. With a doc.tmp in the way the run stops with no call listed
    // for the work file, and the old contents stay. The empty new name does list its failing open,
    // and the converted text remains in doc.tmp.
    const std::vector<Row> rows = {
        {"S",
         {false, "in.txt", "out.txt"},
         {{"in.txt", input_text}},
         BatchOutcome::completed,
         std::nullopt,
         then({"delete out.txt", "rename doc.tmp out.txt"}),
         {{"in.txt", input_text}, {"out.txt", fakes::page_rule_text(input_text, false)}}},
        {"P over an existing file",
         {true, "in.txt", "out.txt"},
         {{"in.txt", input_text}, {"out.txt", "old"}},
         BatchOutcome::completed,
         std::nullopt,
         then({"replace doc.tmp out.txt"}),
         {{"in.txt", input_text}, {"out.txt", fakes::page_rule_text(input_text, true)}}},
        {"a missing input",
         {false, "missing.txt", "out.txt"},
         {},
         BatchOutcome::refused,
         std::nullopt,
         {"open missing.txt 1 4", "close 1", "delete missing.txt"},
         {}},
        {"an empty input",
         {false, "empty.txt", "out.txt"},
         {{"empty.txt", ""}},
         BatchOutcome::refused,
         std::nullopt,
         {"open empty.txt 1 4", "close 1"},
         {{"empty.txt", ""}}},
        {"a doc.tmp in the way",
         {false, "in.txt", "out.txt"},
         {{"in.txt", input_text}, {"doc.tmp", "keep"}},
         std::nullopt,
         error::file_already_exists,
         {"open in.txt 1 4", "close 1", "open in.txt 1 1"},
         {{"in.txt", input_text}, {"doc.tmp", "keep"}}},
        {"an empty new name",
         {false, "in.txt", ""},
         {{"in.txt", input_text}},
         std::nullopt,
         error::bad_file_name_or_number,
         {"open in.txt 1 4", "close 1", "open in.txt 1 1", "open doc.tmp 2 2", "close 1", "close 2",
          "open  1 4"},
         {{"in.txt", input_text}, {"doc.tmp", fakes::page_rule_text(input_text, false)}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Fresh files for each row, so neither the recorded calls nor a leftover doc.tmp carries
        // over.
        fakes::MemoryTextFiles files;
        files.files = row.before;
        std::optional<BatchOutcome> outcome;
        std::optional<ErrorCode> error;
        try {
            outcome = convert_in_batch(row.command, files);
        } catch (const RunTimeError& failure) {
            // Leaves `outcome` unset, since the assignment above never took place.
            error = failure.code();
        }
        EXPECT_EQ(outcome, row.outcome);
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(files.calls, row.calls);
        // After an error only the files named are looked at: the end would close the rest.
        for (const auto& [name, bytes] : row.after) EXPECT_EQ(files.files[name], bytes) << name;
        // After a normal end the number of files must match too, which catches a leftover such as
        // doc.tmp that the loop over the expected names would miss.
        if (!error) {
            EXPECT_EQ(files.files.size(), row.after.size());
        }
    }
}

}  // namespace
}  // namespace zentu::dialogue
