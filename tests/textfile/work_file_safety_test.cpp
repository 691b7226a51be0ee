/*
 * Checks that creating a work file, or moving it to its target name, does not destroy a file that
 * is already there. The tests set up files, links and directories on a real temporary directory,
 * attempt the operation, then compare both the raised error and the bytes left on disk. Counters
 * in the failing decorator show which host calls were made, so a refusal can be told from damage
 * that was done and hidden. The later tests cover the questions asked about a target before a
 * rename: whether it is a device, on another drive, or the same file.
 */
#include <gtest/gtest.h>

#include "textfile_harness.hpp"

namespace zentu::textfile {
namespace {

using fakes::DosCall;
using textfile_test::Files;
using textfile_test::raised;

TEST(WorkFile, ExistingFileOfTheNameIsRefusedUntouched) {
    struct Row {
        std::string existing;  ///< what stands under doc.tmp
        bool read_only;
        ErrorCode expected;
    };
    // A read-only file gives an access error, while the other rows count as an existing file,
    // including a link that leads nowhere.
    const std::vector<Row> rows = {
        {"file", false, error::file_already_exists},
        {"file", true, error::path_file_access_error},
        {"dangling link", false, error::file_already_exists},
        {"link elsewhere", false, error::file_already_exists},
        {"directory", false, error::file_already_exists},
    };
    for (const auto& row : rows) {
        Files files;
        files.dir.write("other.txt", "other");
        // Stored in upper case and opened below as doc.tmp, so the host has to match names without
        // regard to case on a file system that may distinguish it.
        if (row.existing == "file") files.dir.write("DOC.TMP", "precious");
        if (row.existing == "dangling link") {
            std::filesystem::create_symlink("nowhere.txt", files.dir / "doc.tmp");
        }
        if (row.existing == "link elsewhere") {
            // Writing through this link would overwrite other.txt, whose content is checked below.
            std::filesystem::create_symlink("other.txt", files.dir / "doc.tmp");
        }
        if (row.existing == "directory") std::filesystem::create_directory(files.dir / "doc.tmp");
        // Must follow the write above, which fills the file while it can still be written.
        if (row.read_only) files.dir.make_read_only("DOC.TMP");
        EXPECT_EQ(raised([&] { files.text.open_work_file("doc.tmp", 2, 0); }), row.expected)
            << row.existing;
        EXPECT_EQ(files.dir.read("other.txt"), "other") << row.existing;
        if (row.existing == "file") {
            EXPECT_EQ(files.dir.read("DOC.TMP"), "precious");
        }
        // Creating the work file through the dangling link would have made this file.
        EXPECT_FALSE(files.dir.exists("nowhere.txt"));
        EXPECT_EQ(files.text.lowest_free_channel(), 1);
    }
}

TEST(WorkFile, InputUnderAnySpellingIsNeverTruncated) {
    struct Row {
        std::string how;  ///< how the input is named
        std::string input_name;
    };
    const std::vector<Row> rows = {
        {"same", "doc.tmp"},    {"other case", "Doc.TMP"},
        {"drive", "c:DOC.TMP"}, {"absolute", "ABSOLUTE"},
        {"link", "link.txt"},   {"work file is a link to the input", "input.txt"},
    };
    for (const auto& row : rows) {
        Files files;
        std::string input = row.input_name;
        // The table holds a placeholder because the directory's path is known only once the
        // fixture exists.
        if (row.how == "absolute") input = files.dos_directory() + "\\doc.tmp";
        if (row.how == "link") std::filesystem::create_symlink("doc.tmp", files.dir / "link.txt");
        // The reverse of the link row: here the work file's name leads to the input, so truncating
        // doc.tmp would empty input.txt.
        if (row.how == "work file is a link to the input") {
            files.dir.write("input.txt", "the input\r\n");
            std::filesystem::create_symlink("input.txt", files.dir / "doc.tmp");
        } else {
            files.dir.write("doc.tmp", "the input\r\n");
        }
        files.text.open_channel(input, 1, default_record_length, mode::input);
        // The input must be open on channel 1 first, since the refusal concerns a file in use. The
        // plain output open below has to refuse in the same way.
        EXPECT_EQ(raised([&] { files.text.open_work_file("doc.tmp", 2, 1); }),
                  error::file_already_open)
            << row.how;
        EXPECT_EQ(raised([&] {
                      files.text.open_channel("doc.tmp", 2, default_record_length, mode::output);
                  }),
                  error::file_already_open)
            << row.how;
        EXPECT_TRUE(files.text.same_file(input, "doc.tmp")) << row.how;
        // Zero creates show that the refusal came before the host was asked to create or empty a
        // file.
        EXPECT_EQ(files.failing.count(DosCall::create), 0) << row.how;
        files.text.close_all_channels();
        const std::string target =
            row.how == "work file is a link to the input" ? "input.txt" : "doc.tmp";
        // Read from the file that really holds the bytes, which in the last row is the link's
        // destination.
        EXPECT_EQ(files.dir.read(target), "the input\r\n") << row.how;
    }
}

TEST(WorkFile, CreatedNewAndWrittenOut) {
    Files files;
    files.dir.write("in.txt", "x\r\n");
    files.text.open_channel("in.txt", 1, default_record_length, mode::input);
    files.text.open_work_file("doc.tmp", 2, 1);
    EXPECT_TRUE(files.text.last_open_created());
    // The work file is made new, so there is no old content to cut off.
    EXPECT_EQ(files.failing.count(DosCall::truncate), 0);
    files.text.write_line(2, files.text.read_line(1));
    files.text.close_channels({1});
    files.text.close_channels({2});
    // Compared after channel 2 is closed, when the line and its CR LF must be on disk.
    EXPECT_EQ(files.dir.read("doc.tmp"), "x\r\n");
    // Both files now hold the same bytes, yet they are different files: identity is compared, not
    // content.
    EXPECT_FALSE(files.text.same_file("in.txt", "doc.tmp"));
}

TEST(TargetName, DevicesAreAbsentAndNeverReplaceTheWorkFile) {
    for (const std::string name : {"NUL", "nul", "con.txt", "CON"}) {
        Files files;
        files.dir.write("doc.tmp", "converted");
        files.text.open_channel(name, 1, 1, mode::random);
        EXPECT_TRUE(files.text.last_open_device()) << name;
        EXPECT_FALSE(files.text.last_open_created()) << name;
        EXPECT_EQ(files.text.file_length(1), 0) << name;
        files.text.close_channels({1});
        EXPECT_FALSE(files.text.on_other_drive("doc.tmp", name)) << name;
        // The device looked empty to the probe, but the rename still treats it as an existing
        // target, so the converted text stays under doc.tmp.
        EXPECT_EQ(raised([&] { files.text.rename_file("doc.tmp", name); }),
                  error::file_already_exists)
            << name;
        EXPECT_EQ(files.dir.read("doc.tmp"), "converted") << name;
    }
    Files files;
    // This fixture gives its host no printers, so a printer name fails at the open, with or
    // without an extension, unlike the devices above that open with length 0.
    EXPECT_EQ(raised([&] { files.text.open_channel("LPT1", 1, 1, mode::random); }),
              error::device_unavailable);
    EXPECT_EQ(raised([&] { files.text.open_channel("lpt1.txt", 1, 1, mode::random); }),
              error::device_unavailable);
    EXPECT_FALSE(files.dir.exists("lpt1.txt"));
}

TEST(TargetName, OtherDriveIsFoundBeforeAnythingIsDeleted) {
    Files files;
    files.dir.write("doc.tmp", "converted");
    files.dir.write("target.txt", "old");
    EXPECT_FALSE(files.text.on_other_drive("doc.tmp", "target.txt"));
    // The temporary directory is reached as drive C, so another letter is enough to answer true.
    EXPECT_TRUE(files.text.on_other_drive("doc.tmp", "D:\\target.txt"));
    // A malformed name raises an error instead of being answered with yes or no.
    EXPECT_EQ(raised([&] { files.text.on_other_drive("doc.tmp", "a+b"); }), error::bad_file_name);
    // Makes the decorator report different file systems for two names in one directory, so the
    // answer must depend on more than the drive letter.
    files.failing.other_file_system = true;
    EXPECT_TRUE(files.text.on_other_drive("doc.tmp", "target.txt"));
    EXPECT_EQ(files.failing.count(DosCall::remove), 0);
    EXPECT_EQ(files.dir.read("target.txt"), "old");
}

TEST(TargetName, RealOtherFileSystem) {
    Files files;
    const std::filesystem::path shm = "/dev/shm";
    if (!std::filesystem::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
    files.dir.write("doc.tmp", "converted");
    host::PosixDosFiles& host = files.host;
    // The variable host does not hide the namespace here, because a name before :: is looked up
    // among namespaces and types. The flag is false for a name in the temporary directory and true
    // for a path from the root, matching the two spellings used below.
    const host::DosPath here{'C', false, {"doc.tmp"}};
    const host::DosPath there{'C', true, {"dev", "shm", "zentuxd.txt"}};
    const auto same = host.same_file_system(here, there);
    // If both paths share a file system, there is no crossing to test.
    if (same.value) GTEST_SKIP() << "/dev/shm is on the temporary directory's file system";
    EXPECT_TRUE(files.text.on_other_drive("doc.tmp", "\\dev\\shm\\zentuxd.txt"));
    // Both names are on drive C, so the refusal comes from the file systems. The source must
    // survive and no partial copy may appear at the target.
    EXPECT_EQ(raised([&] { files.text.rename_file("doc.tmp", "\\dev\\shm\\zentuxd.txt"); }),
              error::rename_across_disks);
    EXPECT_EQ(files.dir.read("doc.tmp"), "converted");
    EXPECT_FALSE(std::filesystem::exists(shm / "zentuxd.txt"));
}

TEST(TargetName, SameFileFollowsSpellingsAndLinks) {
    Files files;
    files.dir.write("doc.tmp", "converted");
    files.dir.write("other", "x");
    std::filesystem::create_symlink("doc.tmp", files.dir / "link");
    EXPECT_TRUE(files.text.same_file("DOC.TMP", "doc.tmp"));
    EXPECT_TRUE(files.text.same_file("link", "doc.tmp"));
    EXPECT_TRUE(files.text.same_file(files.dos_directory() + "\\doc.tmp", "doc.tmp"));
    EXPECT_FALSE(files.text.same_file("other", "doc.tmp"));
    // A name with no file behind it is answered with false and raises nothing.
    EXPECT_FALSE(files.text.same_file("missing", "doc.tmp"));
}

}  // namespace
}  // namespace zentu::textfile
