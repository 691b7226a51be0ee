/*
 * Checks how a typed name is read in two ways. build_full_name makes an upper-case full name with
 * a drive, plus a host path that keeps the typed spelling; find_device_word recognises words such
 * as LPT1: and splits off port and options. The first refuses LPT1: as a bad file name while the
 * second accepts it, so a caller has to look for a device word before building a full name.
 */
#include "textfile/full_name.hpp"

#include <gtest/gtest.h>

#include "errors/raise_error.hpp"
#include "host/dos/posix_dos_files.hpp"
#include "textfile_harness.hpp"

namespace zentu::textfile {
namespace {

using textfile_test::raised;

// Rows that stop after the third value expect success and no wildcard, because the last two fields
// have defaults.
struct NameRow {
    std::string working_directory;
    std::string name;
    std::string full_name;  ///< empty when refused
    ErrorCode refusal = error::none;
    bool wildcard = false;
};

TEST(FullName, TypedNamesBecomeFullNamesOrAreRefused) {
    const std::string long_component = "\\AAAAAAAA";
    std::string longest;
    for (int i = 0; i < 14; ++i) longest += long_component;  // "C:" and 126 characters: 128
    // The limit is 128 characters, drive included: "C:" and the 126 of longest just fit, and one
    // more backslash is refused. Likewise "C:\A" and 124 backslashes make 128, and 125 are too
    // many. In LONGFILENAME the letters after the eighth become the extension, cut to three. Only
    // a wildcard in the last component sets the flag, so "*\x" leaves it false.
    const std::vector<NameRow> rows = {
        {"/", "abc", "C:\\ABC"},
        {"/", "ABC", "C:\\ABC"},
        {"/", "a\\..\\b", "C:\\B"},
        {"/", "a\\.\\b", "C:\\A\\B"},
        {"/", ".\\b", "C:\\B"},
        {"/", "a/b", "C:\\A/B"},
        {"/", "a+b", "", error::bad_file_name},
        {"/", "..\\x", "", error::bad_file_name},
        {"/tmp", "..\\x", "C:\\X"},
        {"/tmp", "x", "C:\\TMP\\X"},
        {"/tmp", "..\\..\\x", "", error::bad_file_name},
        {"/", "LONGFILENAME", "C:\\LONGFILE.NAM"},
        {"/", "LONGFILENAME.TXT", "", error::bad_file_name},
        {"/", "x.abcdef", "C:\\X.ABC"},
        {"/", "abc.", "C:\\ABC"},
        {"/", "...", "", error::bad_file_name},
        {"/", ".x", "", error::bad_file_name},
        {"/", "..x", "", error::bad_file_name},
        {"/", "a.b.c", "", error::bad_file_name},
        {"/", "a\tb", "", error::bad_file_name},
        {"/", "*.txt", "C:\\*.TXT", error::none, true},
        {"/", "a?c", "C:\\A?C", error::none, true},
        {"/", "*\\x", "C:\\*\\X", error::none, false},
        {"/", "C:abc", "C:\\ABC"},
        {"/", "c:\\x", "C:\\X"},
        {"/", "D:abc", "", error::device_unavailable},
        {"/", "D:\\abc", "D:\\ABC"},
        {"/", "LPT1", "C:\\LPT1"},
        {"/", "LPT1:", "", error::bad_file_name},
        {"/", "ABCD:", "", error::bad_file_name},
        {"/", "\x82t\x82", "C:\\\x82T\x82"},
        {"/", longest, "C:" + longest},
        {"/", longest + "\\A", "", error::bad_file_name},
        {"/", longest + "\\", "", error::bad_file_name},
        {"/", "a" + std::string(124, '\\'), "C:\\A" + std::string(124, '\\')},
        {"/", "a" + std::string(125, '\\'), "", error::bad_file_name},
        {"/", "", "C:\\"},
    };
    for (const auto& row : rows) {
        host::PosixDosFiles files(row.working_directory);
        FullName full;
        // A refusal leaves full untouched, so the text and the flag are compared only for rows
        // that expect success.
        const ErrorCode code = raised([&] { full = build_full_name(row.name, files, CallSite{}); });
        EXPECT_EQ(code, row.refusal) << row.name;
        if (row.refusal != error::none) continue;
        EXPECT_EQ(full.text, row.full_name) << row.name;
        EXPECT_EQ(full.wildcard, row.wildcard) << row.name;
    }
}

TEST(FullName, EveryRefusedCharacterIsRefused) {
    host::PosixDosFiles files("/");
    // Two letters stand before the character because a colon in second place would be read as the
    // end of a drive, as in "C:abc".
    for (char c : std::string("\"+,:;<=>[]|")) {
        EXPECT_EQ(raised([&] { build_full_name(std::string("ab") + c, files, CallSite{}); }),
                  error::bad_file_name)
            << c;
    }
    // Covers 1 to 31. The counter stays an int, so a failure prints its number and not a control
    // character.
    for (int c = 1; c < 32; ++c) {
        EXPECT_EQ(raised([&] {
                      build_full_name(std::string("a") + static_cast<char>(c), files, CallSite{});
                  }),
                  error::bad_file_name)
            << c;
    }
}

TEST(FullName, HostPathKeepsTheTypedComponents) {
    struct PathRow {
        std::string working_directory;
        std::string name;
        bool from_root;
        std::vector<std::string> components;
    };
    // A ".." cancels a component typed before it, as in "a\..\Doc.Tmp". With nothing typed before
    // it, it stays in the path and is left to climb from the working directory. A leading
    // backslash sets from_root.
    const std::vector<PathRow> rows = {
        {"/", "LongFileName", false, {"LongFileName"}},
        {"/", "a\\..\\Doc.Tmp", false, {"Doc.Tmp"}},
        {"/tmp", "..\\x", false, {"..", "x"}},
        {"/", "\\usr\\Bin", true, {"usr", "Bin"}},
    };
    for (const auto& row : rows) {
        host::PosixDosFiles files(row.working_directory);
        const FullName full = build_full_name(row.name, files, CallSite{});
        EXPECT_EQ(full.path.from_root, row.from_root) << row.name;
        EXPECT_EQ(full.path.components, row.components) << row.name;
    }
}

TEST(DeviceWord, FourLettersAndAColonNameADevice) {
    struct WordRow {
        std::string name;
        std::optional<DeviceKind> kind;
        int port = 0;
        std::string options;
    };
    const std::vector<WordRow> rows = {
        {"LPT1:", DeviceKind::printer, 1, ""},
        {"lpt3:", DeviceKind::printer, 3, ""},
        {"LPT1", std::nullopt, 0, ""},
        {"ABCD:", std::nullopt, 0, ""},
        {"kybd:", DeviceKind::keyboard, 0, ""},
        {"SCRN:", DeviceKind::screen, 0, ""},
        {"Cons:", DeviceKind::console, 0, ""},
        {"PIPE:", DeviceKind::pipe, 0, ""},
        {"COM2:9600,N,8,1", DeviceKind::serial, 2, "9600,N,8,1"},
        {"LPT1X", std::nullopt, 0, ""},
        {"CON:", std::nullopt, 0, ""},
    };
    for (const auto& row : rows) {
        const auto word = find_device_word(row.name);
        // This must be an ASSERT: with a word found but no kind expected, the checks below would
        // read an empty optional.
        ASSERT_EQ(word.has_value(), row.kind.has_value()) << row.name;
        if (!word) continue;
        EXPECT_EQ(word->kind, *row.kind) << row.name;
        EXPECT_EQ(word->port, row.port) << row.name;
        EXPECT_EQ(word->option_text, row.options) << row.name;
    }
}

}  // namespace
}  // namespace zentu::textfile
