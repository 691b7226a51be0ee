// The conversion end to end on real files, scripted with redirected standard input and output:
// what each road leaves in the directory, and the error each bad name ends with.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dialogue_texts.hpp"
#include "support/page_rule_text.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

/// 60 lines: the work file holds 58, a form-feed line, 2, and the closing form-feed line.
std::string sixty_lines() {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += " line " + std::to_string(i) + " of text\r\n";
    return text;
}

// The expected bytes come from the shared page-rule helper, so the roads compare whole files
// instead of looking for single marks. Pass false for the menu key S and true for P.
std::string converted(const std::string& text, bool packed) {
    return fakes::page_rule_text(text, packed);
}

// Mode 0444 takes the write bit from the owner too. The assertion returns from this helper only: a
// failed chmod marks the test as failed, but the calling road still goes on to its run.
void make_read_only(const WorkDir& directory, const std::string& name) {
    ASSERT_EQ(::chmod(directory.path_of(name).c_str(), 0444), 0);
}

// One scripted run as a row of the table. The input is a function of the directory because one
// road types an absolute path, which is known only once its directory exists.
struct Road {
    const char* what;
    std::function<void(const WorkDir&)> prepare;
    std::function<std::string(const WorkDir&)> input;  ///< the keys typed, as bytes
    const char* error;                                 ///< the report's message; null: none
    // Only the names listed here are checked, so a file that a road leaves out may be there or not
    // without failing the test.
    std::map<std::string, std::optional<std::string>> files_after;  ///< empty value: absent
};

// Each row is run in a directory of its own, then the exit status, both output streams, the report
// and the listed files are compared. An error road still expects status 0, so the report text is
// what tells it from a success.
TEST(ConversionFiles, EachRoadLeavesItsFilesAndEndsWithItsError) {
    const std::string text = sixty_lines();
    const std::string plain = converted(text, false);
    const std::string packed = converted(text, true);
    // The text is captured by copy, and the roads that need more than in.txt call this first and
    // then add their own files.
    auto with_input = [text](const WorkDir& d) { d.write("in.txt", text); };
    // Wraps fixed keys as a function that ignores the directory, which lets them share the field
    // with the road that builds its input from the path.
    auto keys = [](std::string typed) { return [typed](const WorkDir&) { return typed; }; };
    // The lambdas with a reference capture use with_input from this scope, so the table must not
    // outlive the test body. A carriage return ends each typed name, while the menu key stands
    // alone.
    const std::vector<Road> roads = {
        {"S converts",
         with_input,
         keys("in.txt\rout.txt\rS"),
         nullptr,
         {{"in.txt", text}, {"out.txt", plain}, {"doc.tmp", std::nullopt}}},
        {"P packs",
         with_input,
         keys("in.txt\rout.txt\rp"),
         nullptr,
         {{"out.txt", packed}, {"doc.tmp", std::nullopt}}},
        {"a missing input is refused and leaves no file",
         nullptr,
         keys("nothere.txt\r\r"),
         nullptr,
         {{"nothere.txt", std::nullopt}, {"doc.tmp", std::nullopt}}},
        {"an empty input is refused and kept",
         [](const WorkDir& d) { d.write("empty.txt", ""); },
         keys("empty.txt\r\r"),
         nullptr,
         {{"empty.txt", ""}}},
        {"a read-only input is converted and unchanged",
         [&](const WorkDir& d) {
             // The file must be written before its mode is changed, since chmod needs an existing
             // file. The keys then spell it IN.TXT, so this road also shows that an input is found
             // in spite of different case.
             with_input(d);
             make_read_only(d, "in.txt");
         },
         keys("IN.TXT\rout.txt\rS"),
         nullptr,
         {{"in.txt", text}, {"out.txt", plain}}},
        {"the new name is the input",
         with_input,
         keys("in.txt\rin.txt\rS"),
         nullptr,
         {{"in.txt", plain}, {"doc.tmp", std::nullopt}}},
        {"an existing target is replaced",
         [&](const WorkDir& d) {
             // The target gets contents that differ from the converted text, so a run that left it
             // alone could not pass.
             with_input(d);
             d.write("out.txt", "old");
         },
         keys("in.txt\rout.txt\rS"),
         nullptr,
         {{"out.txt", plain}, {"doc.tmp", std::nullopt}}},
        {"a target spelt otherwise is replaced under the name as typed",
         [&](const WorkDir& d) {
             // The file is there as out.txt and the keys say OUT.TXT. Afterwards the old spelling
             // must be gone, otherwise the directory would hold two files for what the program
             // takes as one name.
             with_input(d);
             d.write("out.txt", "old");
         },
         keys("in.txt\rOUT.TXT\rS"),
         nullptr,
         {{"OUT.TXT", plain}, {"out.txt", std::nullopt}, {"doc.tmp", std::nullopt}}},
        {"a read-only target is refused",
         [&](const WorkDir& d) {
             // The refusal comes after the conversion is complete: the old target stays as it was
             // and doc.tmp keeps the whole converted text. The two roads with a bad new name below
             // expect the same leftover.
             with_input(d);
             d.write("out.txt", "old");
             make_read_only(d, "out.txt");
         },
         keys("in.txt\rout.txt\rS"),
         "Path/File access error",
         {{"out.txt", "old"}, {"doc.tmp", plain}}},
        {"an empty new name",
         with_input,
         keys("in.txt\r\rS"),
         "Bad file name or number",
         {{"doc.tmp", plain}}},
        {"NUL as the new name",
         with_input,
         keys("in.txt\rNUL\rS"),
         "File already exists",
         {{"doc.tmp", plain}}},
        {"the input is doc.tmp",
         [](const WorkDir& d) { d.write("doc.tmp", "mine\r\n"); },
         keys("DOC.TMP\rout.txt\rS"),
         "File already open",
         {{"doc.tmp", "mine\r\n"}, {"out.txt", std::nullopt}}},
        {"the input is doc.tmp by its absolute path",
         [](const WorkDir& d) { d.write("doc.tmp", "mine\r\n"); },
         [](const WorkDir& d) { return d.path_of("doc.tmp") + "\rout.txt\rS"; },
         "File already open",
         {{"doc.tmp", "mine\r\n"}, {"out.txt", std::nullopt}}},
        {"the input is a link to doc.tmp",
         [](const WorkDir& d) {
             // The link's target is relative and so resolves from the link's own directory. The
             // input must be recognised as the work file by what it leads to, as its typed name
             // gives no hint of it.
             d.write("doc.tmp", "mine\r\n");
             ASSERT_EQ(::symlink("doc.tmp", d.path_of("link.txt").c_str()), 0);
         },
         keys("link.txt\rout.txt\rS"),
         "File already open",
         {{"doc.tmp", "mine\r\n"}, {"out.txt", std::nullopt}}},
        {"an existing doc.tmp stands in the way",
         [&](const WorkDir& d) {
             // Here doc.tmp is a foreign file and not the input, so the message is "File already
             // exists" where the roads above expect "File already open". Its contents must
             // survive.
             with_input(d);
             d.write("doc.tmp", "keep\r\n");
         },
         keys("in.txt\rout.txt\rS"),
         "File already exists",
         {{"doc.tmp", "keep\r\n"}, {"out.txt", std::nullopt}, {"in.txt", text}}},
        {"a read-only doc.tmp stands in the way",
         [&](const WorkDir& d) {
             // The same obstacle without write permission ends with the access error instead, so
             // the mode of doc.tmp decides between the two messages.
             with_input(d);
             d.write("doc.tmp", "keep\r\n");
             make_read_only(d, "doc.tmp");
         },
         keys("in.txt\rout.txt\rS"),
         "Path/File access error",
         {{"doc.tmp", "keep\r\n"}, {"out.txt", std::nullopt}}},
        {"a directory",
         [](const WorkDir& d) { ::mkdir(d.path_of("sub").c_str(), 0755); },
         keys("sub\r"),
         "Path/File access error",
         {}},
        {"a missing directory", nullptr, keys("nodir\\in.txt\r"), "Path not found", {}},
        {"NUL is refused as absent", nullptr, keys("NUL\r\r"), nullptr, {{"NUL", std::nullopt}}},
        {"CON is refused as absent",
         nullptr,
         keys("con.txt\r\r"),
         nullptr,
         {{"con.txt", std::nullopt}}},
        {"the printer word without a printer", nullptr, keys("LPT1:\r"), "Device unavailable", {}},
        {"the keyboard word", nullptr, keys("KYBD:\r"), "Bad file mode", {}},
        {"a wildcard", nullptr, keys("a?c.txt\r"), "Bad file name", {}},
        {"a refused character", nullptr, keys("a+b\r"), "Bad file name", {}},
        {"a refused character after a drive", nullptr, keys("c:a;b\r"), "Bad file name", {}},
        {"another drive", nullptr, keys("d:in.txt\r"), "Device unavailable", {}},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        // A new directory for each road keeps the leftovers of one, such as doc.tmp after an
        // error, from standing in the way of the next.
        const WorkDir directory;
        // A null prepare is an empty std::function, and calling that would throw, hence the test
        // before the call.
        if (road.prepare) road.prepare(directory);
        const ScriptedRun run = run_scripted(directory, road.input(directory));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        // With redirected output no escape byte may appear, so the screen control sequences must
        // stay out of the stream.
        EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
        // The report is matched from its line break up to the address, whose value is left open.
        // For KYBD: the text sought is a line break, then "Bad file mode in module ZENTU    at
        // address ".
        const std::string report =
            road.error ? "\r\n" + std::string(road.error) + " in module ZENTU    at address "
                       : std::string();
        if (road.error) {
            EXPECT_NE(run.output.find(report), std::string::npos) << run.output;
        } else {
            // The shorter pattern has no message in it, so it catches a report of whatever error.
            EXPECT_EQ(run.output.find(" in module ZENTU "), std::string::npos) << run.output;
        }
        for (const auto& [name, contents] : road.files_after) {
            if (contents) {
                EXPECT_EQ(directory.read(name), *contents) << name;
                // Existence is checked as well as contents, which keeps an expected empty file,
                // such as empty.txt, apart from a missing one.
                EXPECT_TRUE(directory.exists(name)) << name;
            } else {
                EXPECT_FALSE(directory.exists(name)) << name;
            }
        }
    }
}

// Under these masks a file created with the usual 0666 comes out without the owner's write bit:
// 0444 for 0222 and 0466 for 0200. The program must not take its own new files for read-only ones,
// and the result must be writable by its owner.
TEST(ConversionFiles, AUmaskWithoutOwnerWriteRefusesNoneOfTheProgramsOwnFiles) {
    const std::string text = sixty_lines();
    struct Case {
        const char* what;
        const char* keys;
        std::map<std::string, std::optional<std::string>> files_after;
    };
    const std::vector<Case> cases = {
        {"a missing input leaves no file",
         "nothere.txt\r\r",
         {{"nothere.txt", std::nullopt}, {"doc.tmp", std::nullopt}}},
        {"S converts",
         "in.txt\rout.txt\rS",
         {{"out.txt", converted(text, false)}, {"doc.tmp", std::nullopt}}},
        {"an existing target is replaced",
         "in.txt\rold.txt\rS",
         {{"old.txt", converted(text, false)}, {"doc.tmp", std::nullopt}}},
    };
    for (const mode_t mask : {mode_t{0222}, mode_t{0200}}) {
        for (const auto& one : cases) {
            SCOPED_TRACE(one.what);
            SCOPED_TRACE(mask);
            const WorkDir directory;
            directory.write("in.txt", text);
            directory.write("old.txt", "old");
            // The arguments between the keys and the mask are filled in only to reach the last
            // parameter.
            const ScriptedRun run = run_scripted(directory, one.keys, InputKind::file, {},
                                                 wait_bound_ms, {}, std::nullopt, mask);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.output.find(" in module ZENTU "), std::string::npos) << run.output;
            for (const auto& [name, contents] : one.files_after) {
                if (!contents) {
                    EXPECT_FALSE(directory.exists(name)) << name;
                    continue;
                }
                EXPECT_EQ(directory.read(name), *contents) << name;
                struct stat info {};
                ASSERT_EQ(::stat(directory.path_of(name).c_str(), &info), 0) << name;
                // The mask alone would have cleared this bit, so finding it set shows that the
                // mode was not left to the umask.
                EXPECT_NE(info.st_mode & S_IWUSR, 0u) << name;
            }
        }
    }
}

// Keeps the permission bits and drops the file type, so a regular file's 0100600 becomes 0600. If
// stat fails, the failure is recorded and the zeroed structure gives 0.
mode_t mode_of(const WorkDir& directory, const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::stat(directory.path_of(name).c_str(), &info), 0) << name;
    return info.st_mode & 07777;
}

// The expected mode is the input's bits and the replaced file's bits combined with AND, less the
// umask. For example 0640 and 0604 share only 0600, and 0666 without 022 is 0644.
TEST(ConversionFiles, TheConvertedFileGrantsNoMoreThanItsInputAndTheFileItReplaces) {
    const std::string text = sixty_lines();
    struct Case {
        const char* what;
        mode_t input;
        std::optional<mode_t> target;  ///< out.txt before the run; none: a fresh name
        const char* new_name;
        mode_t mode;  ///< of the new name afterwards, under the umask 022
    };
    const std::vector<Case> cases = {
        {"a private input into a fresh name", 0600, std::nullopt, "out.txt", 0600},
        {"a private input onto itself", 0600, std::nullopt, "in.txt", 0600},
        {"a private input over an open target", 0600, 0644, "out.txt", 0600},
        {"an open input over a private target", 0644, 0600, "out.txt", 0600},
        {"each narrows the other", 0640, 0604, "out.txt", 0600},
        {"an input open to all, less the umask", 0666, std::nullopt, "out.txt", 0644},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        const WorkDir directory;
        directory.write("in.txt", text);
        // Set by chmod after the writing, because chmod ignores the umask and gives exactly the
        // mode in the table.
        ASSERT_EQ(::chmod(directory.path_of("in.txt").c_str(), one.input), 0);
        if (one.target) {
            directory.write("out.txt", "old");
            ASSERT_EQ(::chmod(directory.path_of("out.txt").c_str(), *one.target), 0);
        }
        // The umask belongs to the whole process and passes to its children, so it is fixed for
        // the run and put back before the checks.
        const mode_t before = ::umask(0022);
        const ScriptedRun run =
            run_scripted(directory, std::string("in.txt\r") + one.new_name + "\rS");
        ::umask(before);
        EXPECT_EQ(run.output.find(" in module ZENTU "), std::string::npos) << run.output;
        EXPECT_EQ(directory.read(one.new_name), converted(text, false));
        EXPECT_EQ(mode_of(directory, one.new_name), one.mode);
    }
}

// Both cases end with the same report. What differs is how far the dialogue gets: a relative name
// fails at once, an absolute one only when the work file is needed.
TEST(ConversionFiles, ALostWorkingDirectoryLeavesTheCurrentDriveUnavailable) {
    const std::string text = sixty_lines();
    struct Case {
        const char* what;
        bool absolute_input;
        bool conversion_started;  ///< the input was taken: the new name was asked for
    };
    const std::vector<Case> cases = {
        {"a relative input needs the current directory", false, false},
        {"an absolute input is taken; the work file needs the current directory", true, true},
    };
    // Noted before the runs, so that a machine which already has such a file in its root does not
    // fail the test.
    const bool root_had_work_file = std::filesystem::exists("/doc.tmp");
    const bool root_had_new_name = std::filesystem::exists("/lostdir.txt");
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        const WorkDir directory;
        directory.write("in.txt", text);
        // The program starts in a directory that is deleted just before.
        const std::string input =
            (one.absolute_input ? directory.path_of("in.txt") : "in.txt") + "\rlostdir.txt\rS";
        // The first argument after the script becomes $0, here the program's path, and exec puts
        // the program in the shell's place, so the status is its own. The && chain stops before
        // the program if a step fails.
        const ScriptedRun run = run_scripted_build(
            "/bin/sh", {}, directory, input, wait_bound_ms,
            {"-c", "mkdir gone && cd gone && rmdir ../gone && exec \"$0\"", ZENTU_PATH});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("\r\nDevice unavailable in module ZENTU    at address "),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find(texts::new_name_prompt) != std::string::npos,
                  one.conversion_started)
            << run.output;
        // The complete listing also proves that the shell removed its directory and that no work
        // file was left behind.
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"in.txt"});
        EXPECT_EQ(directory.read("in.txt"), text);
        // No name is ever built from the root in the directory's place.
        EXPECT_EQ(std::filesystem::exists("/doc.tmp"), root_had_work_file);
        EXPECT_EQ(std::filesystem::exists("/lostdir.txt"), root_had_new_name);
    }
}

}  // namespace
}  // namespace zentu::e2e
