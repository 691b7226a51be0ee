/*
 * Checks the steps around a conversion that handle a file by name or alter a single line: the test
 * for a file's presence, the move of doc.tmp to its new name and the removal of spaces. The
 * functions take their input from ModuleVariables; the probe and the packer leave their result
 * there, while the replacement reports failure through a RunTimeError. The replacement is tested
 * on in-memory files for many kinds of name, then on a real temporary directory with a failing
 * layer in between for errors of the host's last step.
 */
#include "dialogue/presence_probe.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialogue/paginator.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "support/failing_dos_files.hpp"
#include "support/memory_text_files.hpp"
#include "support/temp_directory.hpp"
#include "textfile/dos_text_files.hpp"

namespace zentu::dialogue {
namespace {

TEST(PresenceProbe, FlagsAFileWithContentAndLeavesNoFileOfAMissingName) {
    struct Row {
        const char* what;
        // nullopt is no file at all, an empty string a file of no bytes: both give flag 0, but
        // only the empty file must still be there afterwards.
        std::optional<std::string> file;  ///< the file's bytes before the probe, if any
        std::int16_t flag;
        bool exists_after;
    };
    const std::vector<Row> rows = {
        {"missing", std::nullopt, 0, false},
        {"empty", std::string(), 0, true},
        {"one byte", std::string("x"), 1, true},
    };
    for (const auto& row : rows) {
        fakes::MemoryTextFiles files;
        if (row.file) files.files["name"] = *row.file;
        ModuleVariables vars;
        vars.current_name = "name";
        probe_presence(vars, files);
        EXPECT_EQ(vars.presence_flag, row.flag) << row.what;
        // count is used because indexing the map would add a missing name; the check of the
        // contents below is guarded for the same reason.
        EXPECT_EQ(files.files.count("name") == 1, row.exists_after) << row.what;
        if (row.file) {
            EXPECT_EQ(files.files["name"], *row.file) << row.what;
        }
    }
}

TEST(PresenceProbe, ADeviceCountsAsAbsentAndIsNeverDeleted) {
    fakes::MemoryTextFiles files;
    ModuleVariables vars;
    vars.current_name = "NUL";
    probe_presence(vars, files);
    EXPECT_EQ(vars.presence_flag, 0);
    // rfind from position 0 can match only at the start, so this asks whether a logged call begins
    // with "delete", whatever names it contains.
    for (const auto& call : files.calls) EXPECT_EQ(call.rfind("delete", 0), std::string::npos);
}

/// Runs the target replacement with doc.tmp holding the converted text; returns the error raised.
std::optional<ErrorCode> replace(fakes::MemoryTextFiles& files, const std::string& new_name) {
    ModuleVariables vars;
    vars.current_name = new_name;
    try {
        replace_target(vars, files);
    } catch (const RunTimeError& e) {
        return e.code();
    }
    return std::nullopt;
}

TEST(TargetReplacement, ReplacesAnExistingFileAndNeverLosesTheConvertedText) {
    struct Row {
        const char* what;
        std::string new_name;
        std::optional<std::string> existing;  ///< a file of the new name before
        std::optional<ErrorCode> error;
        // When false, the text must still be in doc.tmp, so the result of the conversion survives
        // a refused name.
        bool converted_under_new_name;
        // Looked at only in rows that set `existing`; for D:out.txt it demands that the error
        // leaves the old file as it was.
        bool existing_kept;
    };
    const std::vector<Row> rows = {
        {"new file", "out.txt", std::nullopt, std::nullopt, true, false},
        {"replaces a file", "out.txt", std::string("old"), std::nullopt, true, false},
        {"replaces an empty file", "out.txt", std::string(), std::nullopt, true, false},
        {"the work file itself", "doc.tmp", std::nullopt, std::nullopt, true, true},
        {"empty new name", "", std::nullopt, error::bad_file_name_or_number, false, false},
        {"another drive", "D:out.txt", std::string("old"), error::rename_across_disks, false, true},
        {"a device", "NUL", std::nullopt, error::file_already_exists, false, false},
    };
    for (const auto& row : rows) {
        fakes::MemoryTextFiles files;
        files.files["doc.tmp"] = "converted";
        if (row.existing) files.files[row.new_name] = *row.existing;
        EXPECT_EQ(replace(files, row.new_name), row.error) << row.what;
        if (row.converted_under_new_name) {
            EXPECT_EQ(files.files[row.new_name], "converted") << row.what;
        } else {
            EXPECT_EQ(files.files["doc.tmp"], "converted") << row.what;
        }
        if (row.existing && row.existing_kept) {
            EXPECT_EQ(files.files[row.new_name], *row.existing) << row.what;
        }
    }
}

TEST(TargetReplacement, TheNewNameNeverLosesItsFileOnTheHost) {
    using fakes::DosCall;
    struct Row {
        const char* what;
        // nullopt lets the host's own step go through; a status is answered in its place.
        std::optional<host::DosStatus> last_step;  ///< how the host's last step answers
        bool other_file_system;
        std::optional<ErrorCode> error;
    };
    const std::vector<Row> rows = {
        {"replaced", std::nullopt, false, std::nullopt},
        {"the last step refused", host::DosStatus::failure(host::DosCode::access_denied), false,
         error::file_already_exists},
        {"the last step fails otherwise", host::DosStatus::failure(host::DosCode::general_failure),
         false, error::illegal_function_call},
        {"the medium write-protected",
         host::DosStatus::critical_failure({host::critical::write_protected, true}), false,
         error::permission_denied},
        {"another file system", std::nullopt, true, error::rename_across_disks},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fakes::TempDirectory dir;
        host::PosixDosFiles host(dir.path().string());
        fakes::FailingDosFiles failing(host);
        // The text files call the failing layer, which stands before the real host. Each layer
        // refers to the one declared before it, so this order also keeps them alive long enough at
        // the end of the loop body.
        textfile::DosTextFiles files(failing);
        dir.write("doc.tmp", "converted");
        dir.write("out.txt", "old");
        if (row.last_step) {
            // Whichever call takes the name last.
            failing.fail(DosCall::rename, 1, *row.last_step);
            failing.fail(DosCall::replace, 1, *row.last_step);
        }
        // Both names lie in one temporary directory, so a second file system has to be simulated
        // by this flag.
        failing.other_file_system = row.other_file_system;
        ModuleVariables vars;
        vars.current_name = "out.txt";
        // Stays empty when replace_target returns normally, so one comparison covers success and
        // the expected code alike.
        std::optional<ErrorCode> raised;
        try {
            replace_target(vars, files);
        } catch (const RunTimeError& e) {
            raised = e.code();
        }
        EXPECT_EQ(raised, row.error);
        // No road deletes the old file apart from the step that puts the new one in its place.
        EXPECT_EQ(failing.count(DosCall::remove), 0);
        if (row.error) {
            // After a failure both files must be whole: the old one under its own name and the
            // converted text in doc.tmp.
            EXPECT_EQ(dir.read("out.txt"), "old");
            EXPECT_EQ(dir.read("doc.tmp"), "converted");
        } else {
            EXPECT_EQ(dir.read("out.txt"), "converted");
            // A doc.tmp left behind would make the next conversion fail with file_already_exists.
            EXPECT_FALSE(dir.exists("doc.tmp"));
        }
    }
}

// Tab, form feed and bytes from 0x80 up must stay. A form feed between spaces packs down to the
// form feed alone, which is why paginate then writes a form-feed line for it. The last two rows
// are both 32766 bytes long: one packs to nothing, the other drops 32765 spaces and keeps the x at
// its very end.
TEST(LinePacker, RemovesEverySpaceAndNothingElse) {
    struct Row {
        std::string line;
        std::string packed;
    };
    const std::vector<Row> rows = {
        {"", ""},
        {"     ", ""},
        {"  two   words  ", "twowords"},
        {"nospaces", "nospaces"},
        {"a\tb", "a\tb"},
        {" \f ", "\f"},
        {"\xff \x80", "\xff\x80"},
        {std::string(32766, ' '), ""},
        {std::string(32765, ' ') + "x", "x"},
    };
    for (const auto& row : rows) {
        ModuleVariables vars;
        // pack_line works in place: this field is both its input and its result.
        vars.current_line = row.line;
        pack_line(vars);
        EXPECT_EQ(vars.current_line, row.packed);
    }
}

}  // namespace
}  // namespace zentu::dialogue
