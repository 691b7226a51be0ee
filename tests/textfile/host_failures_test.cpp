/*
 * Makes chosen DOS calls fail and checks which error each failure becomes and what state it leaves
 * behind. A table row names a call, which of its occurrences fails and with what status; the
 * operation is then run through files.text, and the raised code is compared. The tests also look
 * at the lowest free channel and at the files on disk, since a failure must neither leak a channel
 * nor damage a file. The last test checks the mapping of critical conditions directly, without any
 * files.
 */
#include <gtest/gtest.h>

#include "textfile/dos_answers.hpp"
#include "textfile_harness.hpp"

namespace zentu::textfile {
namespace {

using fakes::DosCall;
using host::CriticalCondition;
using host::DosCode;
using host::DosStatus;
using textfile_test::Files;
using textfile_test::raised;
namespace critical = host::critical;

// The extended code refines the plain one. Sharing, lock and no-room failures below all carry
// access_denied and differ only in the extended code, so a mapping that looked at the first code
// alone could not tell them apart.
DosStatus answer(DosCode code, DosCode extended = DosCode::none) {
    return DosStatus::failure(code, extended);
}
// The true marks the condition as one on a disk, which changes the error for some codes: not_ready
// gives disk_not_ready here but device_timeout without the flag.
DosStatus critical_disk(std::uint8_t code) {
    return DosStatus::critical_failure({code, true});
}

// The same DOS answer can mean different errors by mode. no_free_handle on the first open gives
// file_not_found for input, too_many_files for output and path_file_access_error for random.
TEST(HostFailures, OpenAnswersByMode) {
    struct Row {
        std::string situation;
        std::int16_t open_mode;
        bool file_exists;
        DosCall call;
        int nth;
        DosStatus status;
        ErrorCode expected;
    };
    const auto sharing = answer(DosCode::access_denied, DosCode::sharing_violation);
    const auto lock = answer(DosCode::access_denied, DosCode::lock_violation);
    const auto denied = answer(DosCode::access_denied);
    const auto other = answer(DosCode::no_free_handle);
    const auto no_room = answer(DosCode::access_denied, DosCode::no_directory_entry);
    const auto missing = answer(DosCode::file_not_found);
    // In the "gone after create" rows the first open fails by itself because f.txt does not exist,
    // the create succeeds, and the second open is the one made to fail. The error is then
    // file_not_found in both modes.
    const std::vector<Row> rows = {
        {"sharing", mode::input, true, DosCall::open, 1, sharing, error::permission_denied},
        {"lock", mode::input, true, DosCall::open, 1, lock, error::permission_denied},
        {"denied", mode::input, true, DosCall::open, 1, denied, error::path_file_access_error},
        {"other", mode::input, true, DosCall::open, 1, other, error::file_not_found},
        {"other", mode::output, true, DosCall::open, 1, other, error::too_many_files},
        {"other", mode::random, true, DosCall::open, 1, other, error::path_file_access_error},
        {"sharing", mode::output, true, DosCall::open, 1, sharing, error::permission_denied},
        {"sharing all three", mode::random, true, DosCall::open, 1, sharing,
         error::permission_denied},
        {"create no room", mode::output, false, DosCall::create, 1, no_room, error::too_many_files},
        {"create no room", mode::random, false, DosCall::create, 1, no_room, error::too_many_files},
        {"create denied", mode::output, false, DosCall::create, 1, denied,
         error::path_file_access_error},
        {"create other", mode::output, false, DosCall::create, 1, other, error::too_many_files},
        {"create other", mode::random, false, DosCall::create, 1, other,
         error::path_file_access_error},
        {"gone after create", mode::output, false, DosCall::open, 2, missing,
         error::file_not_found},
        {"gone after create", mode::random, false, DosCall::open, 2, missing,
         error::file_not_found},
        {"raw mode refused", mode::input, true, DosCall::set_raw_mode, 1, other,
         error::device_io_error},
    };
    for (const auto& row : rows) {
        Files files;
        // Raw mode is set on character devices, so only a device name such as NUL reaches that
        // call; a disk file would open without meeting the failure.
        const std::string name = row.call == DosCall::set_raw_mode ? "NUL" : "f.txt";
        if (row.file_exists) files.dir.write("f.txt", "data");
        files.failing.fail(row.call, row.nth, row.status);
        // Random mode tries up to three opens, so a sharing failure has to be set on each of them
        // or a later try would succeed. The "other" random row fails only the first open and still
        // expects an error, so that code must end the tries at once.
        if (row.situation == "sharing all three") {
            files.failing.fail(DosCall::open, 2, row.status);
            files.failing.fail(DosCall::open, 3, row.status);
        }
        EXPECT_EQ(raised([&] { files.text.open_channel(name, 1, 1, row.open_mode); }), row.expected)
            << row.situation << " mode " << row.open_mode;
        EXPECT_EQ(files.text.lowest_free_channel(), 1);
        // Holds for output mode too: a refused open must not have emptied the existing file.
        if (row.file_exists) {
            EXPECT_EQ(files.dir.read("f.txt"), "data");
        }
    }
}

TEST(HostFailures, DeleteAndCloseAnswers) {
    Files files;
    files.dir.write("a.txt", "a");
    // The occurrence numbers count from the creation of files, not from the latest fail. Each
    // refused delete makes one find and stops, so the third delete meets find number 3, and the
    // second close in this test is the one on NUL.
    files.failing.fail(DosCall::remove, 1, answer(DosCode::access_denied));
    EXPECT_EQ(raised([&] { files.text.delete_files("a.txt"); }), error::path_file_access_error);
    files.failing.fail(DosCall::remove, 2, answer(DosCode::general_failure));
    EXPECT_EQ(raised([&] { files.text.delete_files("a.txt"); }), error::file_not_found);
    files.failing.fail(DosCall::find, 3, answer(DosCode::path_not_found));
    EXPECT_EQ(raised([&] { files.text.delete_files("a.txt"); }), error::file_not_found);
    EXPECT_EQ(files.dir.read("a.txt"), "a");

    // A refused close frees the channel first.
    files.text.open_channel("a.txt", 1, default_record_length, mode::input);
    files.failing.fail(DosCall::close, 1, answer(DosCode::access_denied));
    EXPECT_EQ(raised([&] { files.text.close_channels({1}); }), error::path_file_access_error);
    EXPECT_EQ(files.text.lowest_free_channel(), 1);
    files.text.open_channel("NUL", 1, default_record_length, mode::input);
    files.failing.fail(DosCall::close, 2, answer(DosCode::access_denied));
    // The status is the same as for the disk file above, but a character device turns it into
    // device_io_error.
    EXPECT_EQ(raised([&] { files.text.close_channels({1}); }), error::device_io_error);
    EXPECT_EQ(files.text.lowest_free_channel(), 1);
}

// A critical failure during an open, create or close must leave the channel free, while one during
// a read or an explicit write leaves it open, so the program can still close it.
TEST(HostFailures, CriticalConditionsOnDiskFiles) {
    struct Row {
        std::string when;
        DosCall call;
        DosStatus status;
        ErrorCode expected;
        bool channel_open_after;
    };
    const std::vector<Row> rows = {
        {"open", DosCall::open, critical_disk(critical::general_failure), error::device_io_error,
         false},
        {"open", DosCall::open, critical_disk(critical::not_ready), error::disk_not_ready, false},
        {"open", DosCall::open, critical_disk(critical::media_unknown), error::disk_media_error,
         false},
        {"open", DosCall::open, critical_disk(critical::unknown_unit), error::device_unavailable,
         false},
        {"open", DosCall::device_info, critical_disk(critical::general_failure),
         error::device_io_error, false},
        {"create", DosCall::create, critical_disk(critical::write_protected),
         error::permission_denied, false},
        {"read", DosCall::read, critical_disk(critical::general_failure), error::device_io_error,
         true},
        {"write", DosCall::write, critical_disk(critical::write_fault), error::device_fault, true},
        {"close", DosCall::write, critical_disk(critical::general_failure), error::device_io_error,
         false},
        {"close", DosCall::write, critical_disk(critical::write_protected),
         error::permission_denied, false},
        {"close", DosCall::close, critical_disk(critical::general_failure), error::device_io_error,
         false},
    };
    for (const auto& row : rows) {
        Files files;
        files.dir.write("in.txt", "line\r\n");
        files.failing.fail(row.call, 1, row.status);
        const ErrorCode code = raised([&] {
            if (row.when == "open") {
                files.text.open_channel("in.txt", 1, default_record_length, mode::input);
            } else if (row.when == "create") {
                files.text.open_work_file("doc.tmp", 1, 0);
            } else if (row.when == "read") {
                files.text.open_channel("in.txt", 1, default_record_length, mode::input);
                files.text.read_line(1);
            } else {
                // write_line only buffers the line. In the "close" rows the write therefore
                // happens inside close_channels, which frees the channel even though the write
                // fails.
                files.text.open_work_file("doc.tmp", 1, 0);
                files.text.write_line(1, "converted");
                // Asking for the length forces the buffered line out, so the write fails while the
                // channel is still open. The error leaves the lambda here and close_channels is
                // not reached.
                if (row.when == "write") files.text.file_length(1);
                files.text.close_channels({1});
            }
        });
        EXPECT_EQ(code, row.expected) << row.when;
        // Channel 1 is the only one used, so 2 as the lowest free channel means that 1 is still
        // open.
        EXPECT_EQ(files.text.lowest_free_channel(), row.channel_open_after ? 2 : 1) << row.when;
        EXPECT_EQ(files.dir.read("in.txt"), "line\r\n");
        // The orderly end can always close what is left.
        EXPECT_EQ(raised([&] { files.text.close_all_channels(); }), error::none) << row.when;
        // Only the first write was made to fail. The line stayed buffered and close_all_channels
        // wrote it, once and whole.
        if (row.when == "write") {
            EXPECT_EQ(files.dir.read("doc.tmp"), "converted\r\n");
        }
    }
}

TEST(DosAnswers, CriticalErrorTableRows) {
    struct Row {
        CriticalCondition condition;
        DosCode extended;
        ErrorCode expected;
    };
    // A sharing or lock violation in the extended code wins over the condition, whatever that is.
    // Otherwise the condition decides, and for not_ready and media_unknown the disk flag picks
    // between two errors; write_protected gives permission_denied either way.
    const std::vector<Row> rows = {
        {{critical::general_failure, true}, DosCode::sharing_violation, error::permission_denied},
        {{critical::not_ready, false}, DosCode::lock_violation, error::permission_denied},
        {{critical::write_protected, false}, DosCode::none, error::permission_denied},
        {{critical::write_protected, true}, DosCode::none, error::permission_denied},
        {{critical::unknown_unit, true}, DosCode::none, error::device_unavailable},
        {{critical::out_of_paper, false}, DosCode::none, error::out_of_paper},
        {{critical::write_fault, true}, DosCode::none, error::device_fault},
        {{critical::not_ready, false}, DosCode::none, error::device_timeout},
        {{critical::media_unknown, false}, DosCode::none, error::device_io_error},
        {{critical::not_ready, true}, DosCode::none, error::disk_not_ready},
        {{critical::media_unknown, true}, DosCode::none, error::disk_media_error},
        {{critical::general_failure, true}, DosCode::none, error::device_io_error},
    };
    for (const auto& row : rows) {
        // int{} makes the code print as a number rather than as a character.
        EXPECT_EQ(critical_error(row.condition, row.extended), row.expected)
            << int{row.condition.code} << " disk " << row.condition.disk;
    }
}

}  // namespace
}  // namespace zentu::textfile
