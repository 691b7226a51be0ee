/*
 * Checks the writing side of the text channels: lines written to a channel, runs lent from an
 * input channel to an output channel, and the closing of channels. A test sets up its own `Files`,
 * drives the channels through `files.text`, and reads the result back through `files.dir`, past
 * any buffering. Where a host call has to fail, `files.failing` is armed before the call is
 * reached, and `raised` turns the error into a value to compare. Output stays in a buffer until it
 * fills, the length is asked for or the channel closes, so the point at which a test reads the
 * file is part of what it checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <vector>

#include "textfile/text_bytes.hpp"
#include "textfile_harness.hpp"

namespace zentu::textfile {
namespace {

using fakes::DosCall;
using textfile_test::Files;
using textfile_test::raised;

// The bytes in the file must be exactly the lines, each with CR LF: a form feed or a 0x1A alone on
// a line is data like any other, and closing adds no end mark. An empty list of lines gives an
// empty file, while one empty line gives two bytes.
TEST(WriteLine, LinesGoOutWithCrLfAndNothingElse) {
    struct Row {
        std::vector<std::string> lines;
        std::string bytes;
    };
    const std::string long_line(300, 'q');
    // Seven bytes longer than one transfer, so the line cannot go out in a single one; the "s"
    // after it shows that the next line lands behind the remainder.
    const std::string block_line(disk_transfer_bytes + 7, 'r');
    const std::vector<Row> rows = {
        {{}, ""},
        {{""}, "\r\n"},
        {{"\f"}, "\f\r\n"},
        {{long_line}, long_line + "\r\n"},
        {{"a", "\x1a", "b"}, "a\r\n\x1a\r\nb\r\n"},
        {{block_line, "s"}, block_line + "\r\ns\r\n"},
    };
    for (const auto& row : rows) {
        Files files;
        files.text.open_channel("out.txt", 2, default_record_length, mode::output);
        for (const auto& line : row.lines) files.text.write_line(2, line);
        files.text.close_channels({2});
        EXPECT_EQ(files.dir.read("out.txt"), row.bytes);
    }
}

TEST(WriteLine, ExistingFileKeepsItsBytesUntilTheFirstWriteOut) {
    Files files;
    files.dir.write("out.txt", "old contents\r\n");
    files.text.open_channel("out.txt", 2, default_record_length, mode::output);
    files.text.write_line(2, "new");
    // Opening for output and buffering a line must leave the old bytes alone. The cut comes with
    // the first write out, here at the close.
    EXPECT_EQ(files.dir.read("out.txt"), "old contents\r\n");
    files.text.close_channels({2});
    EXPECT_EQ(files.dir.read("out.txt"), "new\r\n");

    // With no line written there is no data to send, yet the close must still cut the old contents
    // to zero bytes.
    files.dir.write("empty.txt", "to be cut");
    files.text.open_channel("empty.txt", 2, default_record_length, mode::output);
    files.text.close_channels({2});
    EXPECT_EQ(files.dir.read("empty.txt"), "");
}

TEST(WriteLine, LengthCountsBufferedLines) {
    Files files;
    files.text.open_channel("out.txt", 2, default_record_length, mode::output);
    for (int i = 0; i < 3; ++i) files.text.write_line(2, "0123456789");
    // Three lines of 10 characters plus CR LF make 3 * 12 = 36 bytes, though no close has happened
    // yet. The later "x" adds 3 more, giving the 39 checked below.
    EXPECT_EQ(files.text.file_length(2), 36);
    files.text.write_line(2, "x");
    files.text.close_channels({2});
    EXPECT_EQ(files.dir.read("out.txt").size(), 39u);
}

TEST(WriteLine, ShortWriteIsDiskFullAndFreesTheChannel) {
    Files files;
    // The first write takes 5 of the 12 buffered bytes. Writing to the channel afterwards raises a
    // bad file number, which shows that the failed close has given the channel up.
    files.failing.accept_only(1, 5);
    files.text.open_channel("out.txt", 2, default_record_length, mode::output);
    files.text.write_line(2, "0123456789");
    EXPECT_EQ(raised([&] { files.text.close_channels({2}); }), error::disk_full);
    EXPECT_EQ(files.dir.read("out.txt"), "01234");  // the bytes the host took stay
    EXPECT_EQ(raised([&] { files.text.write_line(2, "x"); }), error::bad_file_name_or_number);

    // Also when the buffer fills in the middle of a write_line.
    Files full;
    // The line is one byte longer than a transfer, so the write happens inside `write_line` and
    // the error comes from there, not from a close.
    full.failing.accept_only(1, 100);
    full.text.open_channel("out.txt", 2, default_record_length, mode::output);
    EXPECT_EQ(raised([&] { full.text.write_line(2, std::string(disk_transfer_bytes + 1, 'z')); }),
              error::disk_full);
    EXPECT_EQ(full.text.lowest_free_channel(), 1);
    EXPECT_EQ(full.dir.read("out.txt"), std::string(100, 'z'));
}

TEST(WriteLine, RefusedWriteKeepsTheChannelAndLosesNoByte) {
    Files files;
    // The host takes nothing and refuses: the channel stays open with its bytes.
    files.failing.fail(DosCall::write, 1, host::DosStatus::failure(host::DosCode::access_denied));
    files.text.open_channel("out.txt", 2, default_record_length, mode::output);
    files.text.write_line(2, "kept");
    // Asking for the length sends the buffered bytes out first, which is why the refusal shows up
    // here. Only the first write is refused, so the close below sends the same bytes again and
    // succeeds.
    EXPECT_EQ(raised([&] { files.text.file_length(2); }), error::path_file_access_error);
    EXPECT_EQ(files.text.lowest_free_channel(), 1);
    files.text.close_channels({2});
    EXPECT_EQ(files.dir.read("out.txt"), "kept\r\n");
}

TEST(LendPlainRuns, RunsGoOutWholeAndLoseNoByteWhenTheHostFails) {
    std::string text;
    // Pages of these lines are long enough to go out from the input as they are.
    for (int i = 0; i < 3000; ++i) {
        text += "line " + std::to_string(i) + " of a plain text, taken over as it stands\r\n";
    }
    // What one loan of all the lines gives, a form-feed line after every 58 of them: asked for
    // many pages at a time, it ends each batch at the first page it cannot fill.
    const auto copy = [&](Files& files) {
        files.dir.write("in.txt", text);
        files.text.open_channel("in.txt", 1, default_record_length, mode::input);
        files.text.open_channel("out.txt", 2, default_record_length, mode::output);
        EXPECT_EQ(files.text.end_of_file(1), 0);  // the first bytes come in
        return raised([&] {
            files.text.lend_plain_runs(1, 2, [](PlainRunLoan& loan) {
                const std::vector<std::size_t> page_lines(20, 58);
                std::vector<PlainRun> pages(page_lines.size());
                // A result of 0 ends the loop. A batch may fill fewer than the 20 pages asked for,
                // so only the first `filled` entries are handed on.
                while (const std::size_t filled = loan.next_runs(page_lines, pages)) {
                    loan.write_runs(std::span(pages).first(filled), "\f", nullptr);
                    // `write_runs` puts its line between the runs but not after the last one.
                    // Without this line, the last page of one batch would run straight into the
                    // first page of the next.
                    loan.write_line("\f");
                }
            });
        });
    };
    Files clean;
    ASSERT_EQ(copy(clean), error::none);
    clean.text.close_all_channels();
    const std::string whole = clean.dir.read("out.txt");
    // Guards the rows below: the output has to hold the form-feed lines on top of the text, or the
    // expected contents cut from `whole` would prove little.
    ASSERT_GT(whole.size(), text.size());
    // The pages, and the form-feed lines between them, went out together.
    EXPECT_EQ(clean.failing.count(DosCall::write), 1);

    // The lambdas in `rows` hold these two by reference, so they must be declared first and live
    // as long as the table.
    const auto refused = host::DosStatus::failure(host::DosCode::access_denied);
    const auto media_failure = host::DosStatus::critical_failure({host::critical::general_failure});
    // `fail` arms one host failure, `error` is what the loan must then raise, and `left` is the
    // file's content once all channels are closed.
    struct Row {
        const char* what;
        std::function<void(fakes::FailingDosFiles&)> fail;
        ErrorCode error;
        std::string left;
    };
    const std::vector<Row> rows = {
        {"a short write is disk full: the bytes the host took stay",
         [](fakes::FailingDosFiles& host) { host.accept_only(1, 5000); }, error::disk_full,
         whole.substr(0, 5000)},
        {"a refused write keeps every byte for the close",
         [&](fakes::FailingDosFiles& host) { host.fail(DosCall::write, 1, refused); },
         error::path_file_access_error, whole},
        // The input is closed first at the end: nothing of it may still be needed then.
        {"a refused cut keeps every byte for the close, without the input",
         [&](fakes::FailingDosFiles& host) { host.fail(DosCall::truncate, 1, refused); },
         error::path_file_access_error, whole},
        {"a cut failing on the medium keeps every byte for the close, without the input",
         [&](fakes::FailingDosFiles& host) { host.fail(DosCall::truncate, 1, media_failure); },
         error::device_io_error, whole},
    };
    for (const auto& row : rows) {
        Files files;
        row.fail(files.failing);
        EXPECT_EQ(copy(files), row.error) << row.what;
        // Closing must succeed in each row. After the short write nothing more is sent and the
        // file stays at 5000 bytes; in the other rows the failure was for the first call only, so
        // the close sends the kept bytes.
        EXPECT_EQ(raised([&] { files.text.close_all_channels(); }), error::none) << row.what;
        EXPECT_EQ(files.dir.read("out.txt"), row.left) << row.what;
    }
}

TEST(LendPlainRuns, RunsGoOutInOrderWithTheLineBetweenThem) {
    // Runs of `run_lines` lines, eight to a call of the loan, each call's last run followed by
    // the line between too: every run then ends with that line. The rows cross the roads of the
    // write: short runs copied together or one by one, long ones gathered, packed ones, and a
    // line between that is empty or longer than a short one.
    struct Row {
        // Counts the CR LF too, so it must be at least 2: the padding below subtracts 2 from an
        // unsigned value. At exactly 2 the line is empty apart from its ending.
        std::size_t line_bytes;
        std::size_t lines;
        std::size_t run_lines;
        std::string between;
        // Null takes the lines over as they are; otherwise the bytes pass through this function on
        // their way out.
        ShrinkingCopy copy;
    };
    const std::string long_between(40, 'b');
    const std::vector<Row> rows = {
        {2, 1000, 58, "\f", nullptr},    {2, 1000, 1, "", nullptr},
        {60, 700, 58, "\f", nullptr},    {60, 700, 3, long_between, nullptr},
        {1500, 40, 2, "\f", nullptr},    {1500, 40, 1, long_between, nullptr},
        {60, 700, 58, "\f", pack_bytes}, {1500, 40, 2, long_between, pack_bytes},
        {2, 1000, 7, "\f", pack_bytes},
    };
    for (const auto& row : rows) {
        const std::string what = std::to_string(row.line_bytes) + "-byte lines in runs of " +
                                 std::to_string(row.run_lines) + ", between " +
                                 std::to_string(row.between.size()) +
                                 (row.copy != nullptr ? ", packed" : "");
        std::string text;
        std::string expected;
        for (std::size_t i = 0; i < row.lines; ++i) {
            std::string line = std::to_string(i) + " x";
            line.resize(row.line_bytes - 2, ' ');  // cut or padded with spaces
            line += "\r\n";
            text += line;
            // The packed form expected here is the line without its spaces: "12 x" padded to 58
            // characters comes out as "12x" and CR LF.
            if (row.copy != nullptr) std::erase(line, ' ');
            expected += line;
            // A last run that is short gets the line between as well: 1000 lines in runs of 58
            // make 17 full runs and one of 14. When the lines divide evenly, both conditions meet
            // on the last line and it is still added once.
            if ((i + 1) % row.run_lines == 0 || i + 1 == row.lines)
                expected += row.between + "\r\n";
        }
        Files files;
        files.dir.write("in.txt", text);
        files.text.open_channel("in.txt", 1, default_record_length, mode::input);
        files.text.open_channel("out.txt", 2, default_record_length, mode::output);
        ASSERT_EQ(files.text.end_of_file(1), 0) << what;
        files.text.lend_plain_runs(1, 2, [&](PlainRunLoan& loan) {
            const std::vector<std::size_t> run_lines(8, row.run_lines);
            std::vector<PlainRun> runs(run_lines.size());
            while (const std::size_t filled = loan.next_runs(run_lines, runs)) {
                loan.write_runs(std::span(runs).first(filled), row.between, row.copy);
                loan.write_line(row.between);
            }
        });
        // The loop ends when `next_runs` gives 0; the input must then be used up, not merely
        // lacking a full run.
        EXPECT_EQ(files.text.end_of_file(1), -1) << what << ": one loan lends the whole input";
        files.text.close_all_channels();
        EXPECT_EQ(files.dir.read("out.txt"), expected) << what;
    }
}

TEST(LendPlainRuns, ABorrowerLeavingByAnExceptionLeavesNoViewOfTheInputBehind) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + " long enough to borrow\r\n";
    Files files;
    files.dir.write("in.txt", text);
    files.text.open_channel("in.txt", 1, default_record_length, mode::input);
    files.text.open_channel("out.txt", 2, default_record_length, mode::output);
    ASSERT_EQ(files.text.end_of_file(1), 0);
    // A type of its own, so that the check passes only if this very exception comes through
    // `lend_plain_runs` unchanged.
    struct Leaving {};
    std::size_t lines = 0;
    EXPECT_THROW(files.text.lend_plain_runs(1, 2,
                                            [&](PlainRunLoan& loan) {
                                                // One run takes in all 3000 lines, so no line
                                                // between is written and the output must equal the
                                                // input byte for byte.
                                                const std::size_t all[] = {3000};
                                                PlainRun run[1];
                                                loan.next_runs(all, run);
                                                lines = run[0].lines;
                                                loan.write_runs(run, "", nullptr);
                                                throw Leaving{};
                                            }),
                 Leaving);
    EXPECT_EQ(lines, 3000u);
    // The input goes first: the output must hold its own copy of every byte it took.
    files.text.close_channels({1});
    // No write has reached the host yet, so the whole text is still waiting in memory while the
    // input channel is already closed.
    EXPECT_EQ(files.failing.count(DosCall::write), 0);
    files.text.close_channels({2});
    EXPECT_EQ(files.dir.read("out.txt"), text);
}

TEST(CloseChannels, NotOpenIsPassedOverAndOrderIsKept) {
    Files files;
    // Closing a channel that was never opened raises nothing.
    files.text.close_channels({7});
    files.text.open_channel("a.txt", 1, default_record_length, mode::output);
    files.text.open_channel("b.txt", 3, default_record_length, mode::output);
    files.text.write_line(1, "a");
    files.text.write_line(3, "b");
    EXPECT_EQ(files.text.lowest_free_channel(), 2);
    // Channel 9 is not open and stands in the middle of the list: it must not keep channel 1
    // behind it from being closed and written out.
    files.text.close_channels({3, 9, 1});
    EXPECT_EQ(files.text.lowest_free_channel(), 1);
    EXPECT_EQ(files.dir.read("a.txt"), "a\r\n");
    EXPECT_EQ(files.dir.read("b.txt"), "b\r\n");
}

TEST(CloseChannels, CloseAllWritesEveryChannelOut) {
    Files files;
    files.text.open_channel("a.txt", 2, default_record_length, mode::output);
    files.text.write_line(2, "a");
    // The buffered line must reach the file here too, although no channel number is given.
    files.text.close_all_channels();
    EXPECT_EQ(files.dir.read("a.txt"), "a\r\n");
    EXPECT_EQ(files.text.lowest_free_channel(), 1);
}

}  // namespace
}  // namespace zentu::textfile
