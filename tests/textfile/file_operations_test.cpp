/*
 * Exercises channel numbering, deletion, renaming, replacement and file length on real files,
 * checking both the error raised and what is left on disk. A test, or a row of its table, builds
 * its own Files, so open channels, file contents and injected failures do not carry over. `raised`
 * turns a call into an error code, with error::none for success. The failing member counts host
 * calls and makes chosen ones fail, which lets a test tell a refusal found beforehand from the
 * host's own answer.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "textfile_harness.hpp"

namespace zentu::textfile {
namespace {

using fakes::DosCall;
using textfile_test::Files;
using textfile_test::raised;

// Gaps are filled from the bottom: with 1 and 3 open the answer is 2, with 2 taken as well it is
// 4, and closing 1 and 3 brings it back to 1.
TEST(LowestFreeChannel, FirstNumberNotInUse) {
    Files files;
    EXPECT_EQ(files.text.lowest_free_channel(), 1);
    files.text.open_channel("a", 1, 1, mode::random);
    files.text.open_channel("a", 3, 1, mode::random);
    EXPECT_EQ(files.text.lowest_free_channel(), 2);
    files.text.open_channel("a", 2, 1, mode::random);
    EXPECT_EQ(files.text.lowest_free_channel(), 4);
    files.text.close_channels({1, 3});
    EXPECT_EQ(files.text.lowest_free_channel(), 1);
    for (std::int16_t channel = 1; channel <= 255; ++channel) {
        // Channel 2 is still open from above, so after the loop 1 to 255 are all in use.
        if (channel != 2) files.text.open_channel("NUL", channel, 1, mode::random);
    }
    // With no channel left the answer is one past the last usable number rather than an error; the
    // error comes when that number is opened.
    EXPECT_EQ(files.text.lowest_free_channel(), 256);
    EXPECT_EQ(raised([&] { files.text.open_channel("a", 256, 1, mode::random); }),
              error::bad_file_name_or_number);
}

// The remaining files show what a refusal left behind as well as what a success removed. A missing
// directory answers file_not_found here, whereas renaming into one answers path_not_found.
TEST(DeleteFiles, Answers) {
    struct Row {
        std::string name;
        ErrorCode expected;
        std::vector<std::string> remaining;
    };
    // Names match without regard to case. "sub" exists, but as a directory, so the search for
    // files does not find it. A pattern that fails midway does not bring back what it has already
    // deleted.
    const std::vector<Row> rows = {
        {"a.txt", error::none, {"B.TXT", "c.dat", "ro.txt"}},
        {"A.TXT", error::none, {"B.TXT", "c.dat", "ro.txt"}},
        {"missing", error::file_not_found, {"B.TXT", "a.txt", "c.dat", "ro.txt"}},
        {"nodir\\a.txt", error::file_not_found, {"B.TXT", "a.txt", "c.dat", "ro.txt"}},
        {"sub", error::file_not_found, {"B.TXT", "a.txt", "c.dat", "ro.txt"}},
        {"*.dat", error::none, {"B.TXT", "a.txt", "ro.txt"}},
        // In directory order B.TXT, a.txt, then the read-only file stops the deletion.
        {"*.TXT", error::path_file_access_error, {"c.dat", "ro.txt"}},
        {"LPT1:", error::bad_file_name, {"B.TXT", "a.txt", "c.dat", "ro.txt"}},
        {"D:x", error::device_unavailable, {"B.TXT", "a.txt", "c.dat", "ro.txt"}},
        {"NUL", error::file_not_found, {"B.TXT", "a.txt", "c.dat", "ro.txt"}},
    };
    for (const auto& row : rows) {
        // Built anew for each row, since a deletion would change what the next row finds.
        Files files;
        std::filesystem::create_directory(files.dir / "sub");
        for (const std::string name : {"a.txt", "B.TXT", "c.dat", "ro.txt"}) {
            files.dir.write(name, name);
        }
        files.dir.make_read_only("ro.txt");
        EXPECT_EQ(raised([&] { files.text.delete_files(row.name); }), row.expected) << row.name;
        std::vector<std::string> remaining;
        for (const auto& entry : std::filesystem::directory_iterator(files.dir.path())) {
            // Leaves out the directory sub, so that the rows list plain files alone.
            if (entry.is_regular_file()) remaining.push_back(entry.path().filename().string());
        }
        // directory_iterator promises no order. Sorting by character code puts capitals first,
        // which is why B.TXT leads the expected lists.
        std::sort(remaining.begin(), remaining.end());
        EXPECT_EQ(remaining, row.remaining) << row.name;
    }
}

TEST(DeleteFiles, FileOpenOnAChannelStays) {
    Files files;
    files.dir.write("open.txt", "x");
    files.dir.write("link", "");
    std::filesystem::remove(files.dir / "link");
    std::filesystem::create_symlink("open.txt", files.dir / "link");
    files.text.open_channel("open.txt", 1, default_record_length, mode::input);
    EXPECT_EQ(raised([&] { files.text.delete_files("OPEN.TXT"); }), error::file_already_open);
    // The link's name is on no channel, but the file it leads to is: the refusal goes by the file,
    // not by the name given.
    EXPECT_EQ(raised([&] { files.text.delete_files("link"); }), error::file_already_open);
    // The pattern matches both names and both lead to the open file, so whichever is met first
    // stops the deletion with nothing removed.
    EXPECT_EQ(raised([&] { files.text.delete_files("*.*"); }), error::file_already_open);
    EXPECT_TRUE(files.dir.exists("open.txt"));
    EXPECT_TRUE(files.dir.exists("link"));
}

TEST(RenameFile, Answers) {
    struct Row {
        std::string old_name;
        std::string new_name;
        ErrorCode expected;
    };
    // Patterns are refused on either side, unlike in a deletion. Device names count as existing
    // files even with an extension or behind a directory, and a name on another drive is refused
    // as such.
    const std::vector<Row> rows = {
        {"doc.tmp", "new.txt", error::none},
        {"DOC.TMP", "sub\\new.txt", error::none},
        {"doc.tmp", "exists.txt", error::file_already_exists},
        {"doc.tmp", "EXISTS.TXT", error::file_already_exists},
        {"missing", "new.txt", error::file_not_found},
        {"doc.tmp", "nodir\\new.txt", error::path_not_found},
        {"doc.tmp", "*.txt", error::bad_file_name},
        {"d?c.tmp", "new.txt", error::bad_file_name},
        {"*", "a+b", error::bad_file_name},
        {"doc.tmp", "D:\\new.txt", error::rename_across_disks},
        {"doc.tmp", "NUL", error::file_already_exists},
        {"doc.tmp", "con.txt", error::file_already_exists},
        {"doc.tmp", "sub\\LPT1", error::file_already_exists},
        {"doc.tmp", "open.txt", error::file_already_open},
        {"missing", "open.txt", error::file_already_open},  // the new name is examined first
    };
    for (const auto& row : rows) {
        Files files;
        std::filesystem::create_directory(files.dir / "sub");
        files.dir.write("doc.tmp", "converted");
        files.dir.write("exists.txt", "other");
        files.dir.write("open.txt", "open");
        // Open in every row, so that the rows naming open.txt as the target meet a file in use.
        files.text.open_channel("open.txt", 5, default_record_length, mode::input);
        EXPECT_EQ(raised([&] { files.text.rename_file(row.old_name, row.new_name); }), row.expected)
            << row.old_name << " -> " << row.new_name;
        // Holds for successes and refusals alike: a rename must not overwrite a file that already
        // has the new name.
        EXPECT_EQ(files.dir.read("exists.txt"), "other");
        EXPECT_EQ(files.dir.read("open.txt"), "open");
        if (row.expected == error::none) {
            EXPECT_FALSE(files.dir.exists("doc.tmp"));
        } else {
            EXPECT_EQ(files.dir.read("doc.tmp"), "converted") << row.new_name;
        }
    }
}

// The new name goes through the deletion's checks first and the rename's checks follow; only then
// is the host asked, once, to replace. Rows that break two rules at once show which check speaks
// first.
TEST(ReplaceFile, ChecksTheDeletionThenTheRenameBeforeAnythingChanges) {
    struct Row {
        const char* what;
        std::string old_name;
        std::string new_name;
        ErrorCode expected;
        bool host_asked = false;  ///< the error is the host's answer to the one step
    };
    // The same NUL that a rename calls an existing file is file_not_found here, because the
    // deletion's search answers first. Of the patterns, o?d.txt matches just old.txt, which could
    // be deleted, so the rename's refusal of patterns shows; *.txt and r*.txt match files the
    // deletion refuses.
    const std::vector<Row> rows = {
        {"replaces the file", "doc.tmp", "old.txt", error::none},
        {"in another spelling and directory", "DOC.TMP", "SUB\\OLD.TXT", error::none},
        {"no file to replace: the deletion's search", "doc.tmp", "new.txt", error::file_not_found},
        {"a read-only file: the deletion's refusal", "doc.tmp", "ro.txt",
         error::path_file_access_error},
        {"the deletion's refusal comes before the rename's", "missing", "ro.txt",
         error::path_file_access_error},
        {"a file open on a channel", "doc.tmp", "open.txt", error::file_already_open},
        {"a device is no file to the deletion's search", "doc.tmp", "NUL", error::file_not_found},
        {"a pattern: the rename refuses it", "doc.tmp", "o?d.txt", error::bad_file_name},
        {"a pattern with an open match: the deletion's refusal first", "doc.tmp", "*.txt",
         error::file_already_open},
        {"a pattern with a read-only match: the deletion's refusal first", "doc.tmp", "r*.txt",
         error::path_file_access_error},
        {"no work file: the rename's answer", "missing", "old.txt", error::file_not_found, true},
        {"a work file open on a channel", "open.txt", "old.txt", error::file_already_open},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Files files;
        std::filesystem::create_directory(files.dir / "sub");
        files.dir.write("doc.tmp", "converted");
        files.dir.write("old.txt", "old");
        // A second old.txt, so that the row with a directory proves which of the two was replaced.
        files.dir.write("sub/old.txt", "old");
        files.dir.write("ro.txt", "read-only");
        files.dir.make_read_only("ro.txt");
        files.dir.write("open.txt", "open");
        files.text.open_channel("open.txt", 5, default_record_length, mode::input);
        EXPECT_EQ(raised([&] { files.text.replace_file(row.old_name, row.new_name); }),
                  row.expected);
        // Nothing is ever deleted by itself, and nothing changes before the one step.
        EXPECT_EQ(files.failing.count(DosCall::remove), 0);
        EXPECT_EQ(files.failing.count(DosCall::rename), 0);
        // One request for the two successes and for the missing work file, whose absence is the
        // host's to report; zero for the rows refused by the checks.
        EXPECT_EQ(files.failing.count(DosCall::replace),
                  row.expected == error::none || row.host_asked ? 1 : 0);
        EXPECT_EQ(files.dir.read("ro.txt"), "read-only");
        EXPECT_EQ(files.dir.read("open.txt"), "open");
        if (row.expected == error::none) {
            EXPECT_FALSE(files.dir.exists("doc.tmp"));
            // The file ends under the name as typed.
            const bool here = row.new_name == "old.txt";
            // Replacing sub/old.txt through SUB\OLD.TXT keeps the directory's own spelling but
            // gives the file the typed one, so it is read back as sub/OLD.TXT.
            EXPECT_EQ(files.dir.read(here ? "old.txt" : "sub/OLD.TXT"), "converted");
            // The first row leaves sub/old.txt alone; in the second the old spelling must be gone,
            // not left beside the new one.
            EXPECT_EQ(files.dir.exists("sub/old.txt"), here);
        } else {
            EXPECT_EQ(files.dir.read("doc.tmp"), "converted");
            EXPECT_EQ(files.dir.read("old.txt"), "old");
        }
    }
}

TEST(RenameAndReplaceFile, HostAnswersMapToErrorsAndLeaveBothFiles) {
    // One answer whether the new name is free or holds a file that its deletion would not refuse.
    struct Row {
        host::DosStatus answer;
        ErrorCode error;
    };
    const std::vector<Row> rows = {
        {host::DosStatus::failure(host::DosCode::file_not_found), error::file_not_found},
        {host::DosStatus::failure(host::DosCode::path_not_found), error::path_not_found},
        {host::DosStatus::failure(host::DosCode::access_denied), error::file_already_exists},
        {host::DosStatus::failure(host::DosCode::not_same_device), error::rename_across_disks},
        {host::DosStatus::failure(host::DosCode::general_failure), error::illegal_function_call},
        {host::DosStatus::critical_failure({host::critical::write_protected, true}),
         error::permission_denied},
    };
    for (const auto& row : rows) {
        Files files;
        files.dir.write("doc.tmp", "converted");
        files.dir.write("old.txt", "old");
        // The number is the call's place among those of its kind, so the first rename and the
        // first replace get this answer. Each operation has its own host call, hence a failure
        // armed on both.
        files.failing.fail(DosCall::rename, 1, row.answer);
        files.failing.fail(DosCall::replace, 1, row.answer);
        EXPECT_EQ(raised([&] { files.text.rename_file("doc.tmp", "new.txt"); }), row.error);
        EXPECT_EQ(raised([&] { files.text.replace_file("doc.tmp", "old.txt"); }), row.error);
        EXPECT_EQ(files.dir.read("doc.tmp"), "converted");
        EXPECT_EQ(files.dir.read("old.txt"), "old");
        // The failed rename must not leave a file under the new name either.
        EXPECT_FALSE(files.dir.exists("new.txt"));
    }
    // Another file system is found before the host is asked to replace.
    Files files;
    files.dir.write("doc.tmp", "converted");
    files.dir.write("old.txt", "old");
    // The same error as the host's not_same_device above, but reached without a replace request,
    // as the count of 0 below confirms.
    files.failing.other_file_system = true;
    EXPECT_EQ(raised([&] { files.text.replace_file("doc.tmp", "old.txt"); }),
              error::rename_across_disks);
    EXPECT_EQ(files.failing.count(DosCall::replace), 0);
    EXPECT_EQ(files.dir.read("old.txt"), "old");
}

TEST(ReplaceFile, AFileThatTurnsReadOnlyAfterTheChecksIsTheDeletionsRefusal) {
    Files files;
    files.dir.write("doc.tmp", "converted");
    files.dir.write("old.txt", "old");
    // Changes the file at the moment the replace is requested, when the checks have already passed
    // it as writable.
    files.failing.on_call = [&](DosCall call) {
        if (call == DosCall::replace) files.dir.make_read_only("old.txt");
    };
    // The error is the one a deletion gives for a read-only file, not the file_already_exists that
    // a bare access_denied maps to above.
    EXPECT_EQ(raised([&] { files.text.replace_file("doc.tmp", "old.txt"); }),
              error::path_file_access_error);
    EXPECT_EQ(files.dir.read("old.txt"), "old");
    EXPECT_EQ(files.dir.read("doc.tmp"), "converted");
}

// Two channels share one file: asking the length through channel 2 must not disturb channel 1,
// whose next line is still B.
TEST(FileLength, PositionIsKeptAndRefusalsAre63) {
    Files files;
    files.dir.write("in.txt", "A\r\nB\r\n");
    files.text.open_channel("in.txt", 1, default_record_length, mode::input);
    EXPECT_EQ(files.text.read_line(1), "A");
    files.text.open_channel("in.txt", 2, 1, mode::random);
    // The length is in bytes and includes the line ends: A, CR, LF, B, CR, LF make 6.
    EXPECT_EQ(files.text.file_length(2), 6);
    EXPECT_EQ(files.text.read_line(1), "B");
    EXPECT_EQ(raised([&] { files.text.file_length(3); }), error::bad_file_name_or_number);
    // Call numbers run from the start of the test, so the seeks made so far are added: this fails
    // the second seek from here, which falls inside the next file_length.
    files.failing.fail(DosCall::seek, files.failing.count(DosCall::seek) + 2,
                       host::DosStatus::failure(host::DosCode::invalid_handle));
    EXPECT_EQ(raised([&] { files.text.file_length(2); }), error::bad_record_number);
}

}  // namespace
}  // namespace zentu::textfile
