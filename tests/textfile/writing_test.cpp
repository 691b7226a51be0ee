#include <gtest/gtest.h>

#include <functional>

#include "textfile_harness.hpp"

namespace zentu::textfile {
namespace {

using fakes::DosCall;
using textfile_test::Files;
using textfile_test::raised;

TEST(WriteLine, LinesGoOutWithCrLfAndNothingElse) {
    struct Row {
        std::vector<std::string> lines;
        std::string bytes;
    };
    const std::string long_line(300, 'q');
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
    EXPECT_EQ(files.dir.read("out.txt"), "old contents\r\n");
    files.text.close_channels({2});
    EXPECT_EQ(files.dir.read("out.txt"), "new\r\n");

    files.dir.write("empty.txt", "to be cut");
    files.text.open_channel("empty.txt", 2, default_record_length, mode::output);
    files.text.close_channels({2});
    EXPECT_EQ(files.dir.read("empty.txt"), "");
}

TEST(WriteLine, LengthCountsBufferedLines) {
    Files files;
    files.text.open_channel("out.txt", 2, default_record_length, mode::output);
    for (int i = 0; i < 3; ++i) files.text.write_line(2, "0123456789");
    EXPECT_EQ(files.text.file_length(2), 36);
    files.text.write_line(2, "x");
    files.text.close_channels({2});
    EXPECT_EQ(files.dir.read("out.txt").size(), 39u);
}

TEST(WriteLine, ShortWriteIsDiskFullAndFreesTheChannel) {
    Files files;
    files.failing.accept_only(1, 5);
    files.text.open_channel("out.txt", 2, default_record_length, mode::output);
    files.text.write_line(2, "0123456789");
    EXPECT_EQ(raised([&] { files.text.close_channels({2}); }), error::disk_full);
    EXPECT_EQ(files.dir.read("out.txt"), "01234");  // the bytes the host took stay
    EXPECT_EQ(raised([&] { files.text.write_line(2, "x"); }), error::bad_file_name_or_number);

    // Also when the buffer fills in the middle of a write_line.
    Files full;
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
    // What one loan of all the lines gives, a form-feed line after every 58 of them.
    const auto copy = [&](Files& files) {
        files.dir.write("in.txt", text);
        files.text.open_channel("in.txt", 1, default_record_length, mode::input);
        files.text.open_channel("out.txt", 2, default_record_length, mode::output);
        EXPECT_EQ(files.text.end_of_file(1), 0);  // the first bytes come in
        return raised([&] {
            files.text.lend_plain_runs(1, 2, [](PlainRunLoan& loan) {
                for (PlainRun run = loan.next_run(58); run.lines != 0; run = loan.next_run(58)) {
                    loan.write_run(run.bytes);
                    loan.write_line("\f");
                }
            });
        });
    };
    Files clean;
    ASSERT_EQ(copy(clean), error::none);
    clean.text.close_all_channels();
    const std::string whole = clean.dir.read("out.txt");
    ASSERT_GT(whole.size(), text.size());
    // The pages, and the form-feed lines between them, went out together.
    EXPECT_EQ(clean.failing.count(DosCall::write), 1);

    const auto refused = host::DosStatus::failure(host::DosCode::access_denied);
    const auto media_failure = host::DosStatus::critical_failure({host::critical::general_failure});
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
        EXPECT_EQ(raised([&] { files.text.close_all_channels(); }), error::none) << row.what;
        EXPECT_EQ(files.dir.read("out.txt"), row.left) << row.what;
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
    struct Leaving {};
    std::size_t lines = 0;
    EXPECT_THROW(files.text.lend_plain_runs(1, 2,
                                            [&](PlainRunLoan& loan) {
                                                const PlainRun run = loan.next_run(3000);
                                                lines = run.lines;
                                                loan.write_run(run.bytes);
                                                throw Leaving{};
                                            }),
                 Leaving);
    EXPECT_EQ(lines, 3000u);
    // The input goes first: the output must hold its own copy of every byte it took.
    files.text.close_channels({1});
    EXPECT_EQ(files.failing.count(DosCall::write), 0);
    files.text.close_channels({2});
    EXPECT_EQ(files.dir.read("out.txt"), text);
}

TEST(CloseChannels, NotOpenIsPassedOverAndOrderIsKept) {
    Files files;
    files.text.close_channels({7});
    files.text.open_channel("a.txt", 1, default_record_length, mode::output);
    files.text.open_channel("b.txt", 3, default_record_length, mode::output);
    files.text.write_line(1, "a");
    files.text.write_line(3, "b");
    EXPECT_EQ(files.text.lowest_free_channel(), 2);
    files.text.close_channels({3, 9, 1});
    EXPECT_EQ(files.text.lowest_free_channel(), 1);
    EXPECT_EQ(files.dir.read("a.txt"), "a\r\n");
    EXPECT_EQ(files.dir.read("b.txt"), "b\r\n");
}

TEST(CloseChannels, CloseAllWritesEveryChannelOut) {
    Files files;
    files.text.open_channel("a.txt", 2, default_record_length, mode::output);
    files.text.write_line(2, "a");
    files.text.close_all_channels();
    EXPECT_EQ(files.dir.read("a.txt"), "a\r\n");
    EXPECT_EQ(files.text.lowest_free_channel(), 1);
}

}  // namespace
}  // namespace zentu::textfile
