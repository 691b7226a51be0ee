/*
 * Writes exact bytes to a real file, reads them back as lines through a channel, and compares the
 * lines or the raised error. The cases cover how line ends and special bytes are treated, line
 * ends that straddle block borders, the end of the file, length and memory limits, and channels in
 * the wrong state. Where a whole file is read, the harness helper opens channel 1, loops until the
 * end-of-file test stops returning 0, and closes it again.
 */
#include <gtest/gtest.h>

#include "textfile_harness.hpp"

namespace zentu::textfile {
namespace {

using textfile_test::Files;
using textfile_test::raised;
using Lines = std::vector<std::string>;

TEST(ReadLine, BytesBecomeLinesByTheTextRules) {
    struct Row {
        std::string bytes;
        Lines lines;
    };
    // A CR ends a line and takes a directly following LF with it, so A CR CR LF B gives "A", ""
    // and "B". An LF without a CR before it is data, and a CR right after such an LF is data too.
    // Zero bytes vanish, and byte 26 ends the file. The zero-byte row passes its length because
    // the literal would otherwise stop at the zero, and the literals are split after \x1a so that
    // the B is not read as another hex digit.
    const std::vector<Row> rows = {
        {"", {}},
        {std::string("A\r\nB"), {"A", "B"}},
        {std::string("A\x1a"
                     "B\r\n"),
         {"A"}},
        {std::string("A\r\r\nB\r\n"), {"A", "", "B"}},
        {std::string("A\rB\r\n"), {"A", "B"}},
        {std::string("A\nB\r\n"), {"A\nB"}},
        {std::string("A\n\rB\r\n"), {"A\n\rB"}},
        {std::string("A\n\n\rB\r\n"), {"A\n\n\rB"}},
        {std::string("A\n\r\n\rB\r\n"), {"A\n\r\n\rB"}},
        {std::string("A\0B\r\n", 5), {"AB"}},
        {std::string("\f\r\n"), {"\f"}},
        {std::string("\r\n"), {""}},
        {std::string("A\r"), {"A"}},
        {std::string("A\n"), {"A\n"}},
        {std::string("\x1a"), {}},
        {std::string("A\r\x1a"
                     "B"),
         {"A"}},
        {std::string("\t\x80\xff\r\n"), {"\t\x80\xff"}},
    };
    for (const auto& row : rows) {
        Files files;
        files.dir.write("in.txt", row.bytes);
        EXPECT_EQ(files.lines_of("in.txt"), row.lines) << testing::PrintToString(row.bytes);
    }
}

TEST(ReadLine, LineEndSplitAcrossBlocksReadsAsOne) {
    // The pair split at the 512-byte logical block and at the host's transfer blocks.
    for (std::size_t split : {std::size_t{512}, disk_transfer_bytes, 3 * disk_transfer_bytes}) {
        Files files;
        const std::string filler(1022, 'f');
        std::string bytes;
        Lines expected;
        // Whole 1024-byte lines are added while the total stays below the split, which leaves room
        // for the CR at split - 1. For 512 the loop adds none, and the last line is 511 bytes with
        // its CR at index 511 and its LF at 512.
        while (bytes.size() + 1024 < split) {
            bytes += filler + "\r\n";
            expected.push_back(filler);
        }
        const std::string last(split - 1 - bytes.size(), 'x');
        bytes += last + "\r\nsecond\r\n";
        expected.insert(expected.end(), {last, "second"});
        ASSERT_EQ(bytes[split - 1], '\r');
        files.dir.write("in.txt", bytes);
        EXPECT_EQ(files.lines_of("in.txt"), expected) << split;
    }
    Files files;
    const std::string filler(30000, 'f');
    // Two filler lines take 60004 bytes, so this length puts the LF at index disk_transfer_bytes -
    // 1. The reader must remember that LF across the border, or the CR would wrongly end the line.
    // The subtraction is unsigned and needs a transfer block of at least 60005 bytes.
    const std::string first(disk_transfer_bytes - 1 - 2 * (filler.size() + 2), 'y');
    const std::string bytes = filler + "\r\n" + filler + "\r\n" + first + "\n\rz\r\n";
    ASSERT_EQ(bytes[disk_transfer_bytes], '\r');  // the LF ends one block, the CR starts the next
    files.dir.write("lf.txt", bytes);
    EXPECT_EQ(files.lines_of("lf.txt"), (Lines{filler, filler, first + "\n\rz"}));
}

TEST(ReadLine, EndOfFileAndPastTheEnd) {
    Files files;
    files.dir.write("in.txt", "A\r\n");
    files.text.open_channel("in.txt", 1, default_record_length, mode::input);
    EXPECT_EQ(files.text.end_of_file(1), 0);
    EXPECT_EQ(files.text.end_of_file(1), 0);  // the test consumes nothing
    EXPECT_EQ(files.text.read_line(1), "A");
    EXPECT_EQ(files.text.end_of_file(1), -1);
    EXPECT_EQ(raised([&] { files.text.read_line(1); }), error::input_past_end);
    // Taken after the failed read, so the comparison below covers just the repeated end-of-file
    // test.
    const int reads = files.failing.count(fakes::DosCall::read);
    EXPECT_EQ(files.text.end_of_file(1), -1);
    EXPECT_EQ(files.failing.count(fakes::DosCall::read), reads);  // no further host read
}

TEST(ReadLine, LongestLineAndStringMemory) {
    {
        Files files;
        files.dir.write("in.txt", std::string(longest_line_bytes, 'a') + "\r\nb");
        // A line of exactly the limit is read whole, and the line after it needs no line end.
        EXPECT_EQ(files.lines_of("in.txt"), (Lines{std::string(longest_line_bytes, 'a'), "b"}));
    }
    {
        Files files;
        files.dir.write("in.txt", std::string(longest_line_bytes + 1, 'a') + "\r\n");
        files.text.open_channel("in.txt", 1, default_record_length, mode::input);
        // One byte over the limit raises an error instead of returning a shortened or divided
        // line.
        EXPECT_EQ(raised([&] { files.text.read_line(1); }), error::illegal_function_call);
    }
    {
        // A line needs twice its length: 500 bytes fit a 1000-byte memory, 501 do not.
        Files files(1000);
        files.dir.write("in.txt", std::string(500, 'a') + "\r\n" + std::string(501, 'b') + "\r\n");
        files.text.open_channel("in.txt", 1, default_record_length, mode::input);
        EXPECT_EQ(files.text.read_line(1), std::string(500, 'a'));
        EXPECT_EQ(raised([&] { files.text.read_line(1); }), error::out_of_string_space);
    }
}

TEST(ReadLine, ModeAndChannelChecks) {
    Files files;
    files.dir.write("in.txt", "A\r\n");
    // Channel 0 and the unopened channel 3 give the same error.
    EXPECT_EQ(raised([&] { files.text.read_line(0); }), error::bad_file_name_or_number);
    EXPECT_EQ(raised([&] { files.text.read_line(3); }), error::bad_file_name_or_number);
    EXPECT_EQ(raised([&] { files.text.end_of_file(3); }), error::bad_file_name_or_number);
    files.text.open_channel("out.txt", 2, default_record_length, mode::output);
    // The two calls differ on an output channel: reading reports the end of input, while the
    // end-of-file test reports the wrong mode.
    EXPECT_EQ(raised([&] { files.text.read_line(2); }), error::input_past_end);
    EXPECT_EQ(raised([&] { files.text.end_of_file(2); }), error::bad_file_mode);
    files.text.open_channel("in.txt", 1, default_record_length, mode::input);
    EXPECT_EQ(raised([&] { files.text.write_line(1, "x"); }), error::bad_file_mode);
    // Channel 1 still has this file open for input, and a second open for random access is
    // accepted.
    files.text.open_channel("in.txt", 3, 1, mode::random);
    EXPECT_EQ(files.text.end_of_file(3), 0);
}

}  // namespace
}  // namespace zentu::textfile
