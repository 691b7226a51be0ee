#include <gtest/gtest.h>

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
