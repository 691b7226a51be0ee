/*
 * Checks open_channel from its argument checks to the state it leaves: which error wins when
 * several apply, when a file is created or kept, and how devices differ from disk files. Each test
 * builds its own Files, whose directory holds the test files and whose text object owns the
 * channels. After an open, last_open_created and last_open_device describe that latest open, so
 * they are read before the next one.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "textfile_harness.hpp"

namespace zentu::textfile {
namespace {

using textfile_test::Files;
using textfile_test::raised;

// Many rows break more than one rule, and the expected error shows which check comes first: name,
// then channel number, then whether the channel is taken, then record length. For example "a*" on
// channel 0 reports the name, while "x" on the taken channel 9 with length 0 reports the channel.
TEST(OpenChannel, ChecksComeInTheirOrder) {
    struct Row {
        std::string name;
        std::int16_t channel;
        std::int16_t record_length;
        std::int16_t open_mode;
        ErrorCode expected;
    };
    // An empty name passes the name check, so its first row fails on channel 0 instead. Channels 0
    // and 256 are both out of range. Record lengths 0 and -2 are refused, while -1 gets through to
    // the file checks.
    const std::vector<Row> rows = {
        {"", 0, 0, mode::input, error::bad_file_name_or_number},
        {"a*", 0, 0, mode::input, error::bad_file_name},  // the name before the number
        {"a+b", 1, -1, mode::input, error::bad_file_name},
        {"D:x", 1, -1, mode::input, error::device_unavailable},
        {"x", 0, -1, mode::input, error::bad_file_name_or_number},
        {"x", 256, -1, mode::input, error::bad_file_name_or_number},
        {"x", 9, 0, mode::input, error::file_already_open},  // the channel before the length
        {"x", 1, 0, mode::input, error::illegal_function_call},
        {"x", 1, -2, mode::input, error::illegal_function_call},
        {"missing.txt", 1, -1, mode::input, error::file_not_found},
        {"nodir\\x.txt", 1, -1, mode::input, error::path_not_found},
        {"nodir\\x.txt", 1, -1, mode::output, error::path_not_found},
        {"nodir\\x.txt", 1, 1, mode::random, error::path_not_found},
        {"sub", 1, -1, mode::input, error::path_file_access_error},
        {"sub", 1, 1, mode::random, error::path_file_access_error},
        {"sub", 1, -1, mode::output, error::path_file_access_error},
        {"LPT1:", 1, -1, mode::input, error::bad_file_mode},
        {"LPT1:", 1, 1, mode::random, error::device_unavailable},  // no printer connected
        {"KYBD:", 1, 1, mode::random, error::bad_file_mode},
        {"CONS:", 1, 1, mode::random, error::bad_file_mode},
        {"PIPE:", 1, -1, mode::output, error::device_unavailable},
        {"COM1:", 1, 1, mode::random, error::device_unavailable},
        {"LPT1", 1, 1, mode::random, error::device_unavailable},  // the platform's printer name
        {"SCRN:", 1, 1, mode::random, error::none},
        {"x", 1, 1, 3, error::bad_file_mode},
    };
    for (const auto& row : rows) {
        Files files;
        std::filesystem::create_directory(files.dir / "sub");
        // Occupies channel 9 for the row that expects file_already_open.
        files.text.open_channel("taken.txt", 9, default_record_length, mode::output);
        EXPECT_EQ(raised([&] {
                      files.text.open_channel(row.name, row.channel, row.record_length,
                                              row.open_mode);
                  }),
                  row.expected)
            << row.name << " " << row.channel;
        // Even output mode, which creates missing files, must not create a missing directory.
        EXPECT_FALSE(files.dir.exists("nodir"));
    }
}

TEST(OpenChannel, RandomModeCreatesAMissingFileAndKeepsAnExistingOne) {
    Files files;
    files.text.open_channel("new.txt", 1, 1, mode::random);
    EXPECT_TRUE(files.text.last_open_created());
    EXPECT_FALSE(files.text.last_open_device());
    EXPECT_EQ(files.text.file_length(1), 0);
    files.text.close_channels({1});
    EXPECT_TRUE(files.dir.exists("new.txt"));

    files.dir.write("old.txt", std::string(1000, 'o'));
    // The upper-case name must find old.txt. If the lookup respected case, random mode would
    // create a second, empty file, and the length would be 0 instead of 1000.
    files.text.open_channel("OLD.TXT", 1, 1, mode::random);
    EXPECT_FALSE(files.text.last_open_created());
    EXPECT_EQ(files.text.file_length(1), 1000);
    files.text.close_channels({1});
    EXPECT_EQ(files.dir.read("old.txt"), std::string(1000, 'o'));
}

TEST(OpenChannel, ReadOnlyFileOpensInRandomModeForReadingOnly) {
    Files files;
    files.dir.write("ro.txt", "keep\r\n");
    files.dir.make_read_only("ro.txt");
    files.text.open_channel("ro.txt", 1, 1, mode::random);
    // Four letters and CR LF make 6 bytes.
    EXPECT_EQ(files.text.file_length(1), 6);
    files.text.close_channels({1});
    EXPECT_EQ(files.dir.read("ro.txt"), "keep\r\n");
    // Counted before the output attempt below, which may make opens of its own. Random mode falls
    // back one access at a time until the file lets it in.
    EXPECT_EQ(files.failing.count(fakes::DosCall::open), 3);  // read-write, write, read
    EXPECT_EQ(
        raised([&] { files.text.open_channel("ro.txt", 2, default_record_length, mode::output); }),
        error::path_file_access_error);
    EXPECT_EQ(files.dir.read("ro.txt"), "keep\r\n");
}

// The comparison has to work on the full name, since all four spellings mean the same file.
// Opening it for output would empty a file that channel 1 is still reading. A second input open
// does no harm and is allowed.
TEST(OpenChannel, OutputOnAFileOpenOnAnyChannelIsRefused) {
    const std::vector<std::string> spellings = {"doc.tmp", "DOC.TMP", "C:doc.tmp", ".\\doc.tmp"};
    for (const auto& spelling : spellings) {
        Files files;
        files.dir.write("doc.tmp", "input\r\n");
        files.text.open_channel("doc.tmp", 1, default_record_length, mode::input);
        EXPECT_EQ(raised([&] {
                      files.text.open_channel(spelling, 2, default_record_length, mode::output);
                  }),
                  error::file_already_open)
            << spelling;
        files.text.open_channel(spelling, 3, default_record_length, mode::input);  // allowed
        files.text.close_all_channels();
        EXPECT_EQ(files.dir.read("doc.tmp"), "input\r\n");
    }
}

TEST(OpenChannel, PlatformDevicesAreCharacterDevices) {
    Files files;
    // The device is recognised in any letter case, with an extension and behind a directory.
    for (const std::string name : {"NUL", "nul.txt", "sub\\Nul"}) {
        // Repeating this in each pass is harmless: create_directory returns false for a directory
        // that already exists.
        std::filesystem::create_directory(files.dir / "sub");
        files.text.open_channel(name, 1, 1, mode::random);
        EXPECT_TRUE(files.text.last_open_device()) << name;
        EXPECT_FALSE(files.text.last_open_created()) << name;
        EXPECT_EQ(files.text.file_length(1), 0) << name;
        files.text.close_channels({1});
        EXPECT_FALSE(files.dir.exists(name)) << name;
    }
    files.text.open_channel("NUL", 1, default_record_length, mode::output);
    files.text.write_line(1, "gone");
    // The line itself is discarded, yet the length reads 1 here, where the random opens above gave
    // 0.
    EXPECT_EQ(files.text.file_length(1), 1);
    files.text.close_channels({1});
    files.text.open_channel("NUL", 1, default_record_length, mode::input);
    // End of file is reported as -1, not 1: reading NUL is at its end from the start.
    EXPECT_EQ(files.text.end_of_file(1), -1);
    files.text.close_channels({1});
}

// Device words open like files but have no length, and the error depends on the device:
// bad_file_mode for CONS:, illegal_function_call for SCRN: and KYBD:. The refusal leaves the
// channel open, so each one is closed before channel 1 is used again.
TEST(OpenChannel, DeviceWordLengths) {
    Files files;
    files.text.open_channel("SCRN:", 1, 1, mode::random);
    EXPECT_TRUE(files.text.last_open_device());
    EXPECT_EQ(raised([&] { files.text.file_length(1); }), error::illegal_function_call);
    files.text.close_channels({1});
    files.text.open_channel("CONS:", 1, default_record_length, mode::output);
    EXPECT_EQ(raised([&] { files.text.file_length(1); }), error::bad_file_mode);
    files.text.close_channels({1});
    files.text.open_channel("KYBD:", 1, default_record_length, mode::input);
    EXPECT_EQ(raised([&] { files.text.file_length(1); }), error::illegal_function_call);
    EXPECT_EQ(files.text.end_of_file(1), -1);  // no keyboard connected: no input
    files.text.close_channels({1});
}

}  // namespace
}  // namespace zentu::textfile
