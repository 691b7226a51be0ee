#include "dialogue/paginator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_text_files.hpp"

namespace zentu::dialogue {
namespace {

/// A run of ordinary lines, one form-feed line, or one line with a NUL (which the text files
/// never lend in a run: read_line reads it), as the input or the work file holds them.
struct LineRun {
    int lines;  ///< ordinary lines; 0 stands for one form-feed line, -1 for one line with a NUL
};

std::string text_of(const std::vector<LineRun>& runs) {
    std::string text;
    int number = 0;
    for (const auto& run : runs) {
        if (run.lines == 0) text += "\f\r\n";
        if (run.lines == -1)
            text += std::string("nul\0 line ", 10) + std::to_string(++number) + "\r\n";
        for (int i = 0; i < run.lines; ++i) text += "line " + std::to_string(++number) + "\r\n";
    }
    return text;
}

/// The work file as runs: counts of ordinary lines between form-feed lines, 0 for each form feed.
std::vector<int> runs_of(const std::string& text) {
    std::vector<int> runs;
    int count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line == "\f") {
            if (count) runs.push_back(count);
            runs.push_back(0);
            count = 0;
        } else {
            ++count;
        }
    }
    if (count) runs.push_back(count);
    return runs;
}

TEST(Paginator, PageRuleGivesRunsOf58Then59AndRestartsAtAFormFeedOfTheInput) {
    struct Row {
        const char* what;
        std::vector<LineRun> input;
        std::vector<int> work_file;
    };
    const std::vector<Row> rows = {
        {"empty file", {}, {0}},
        {"58 lines", {{58}}, {58, 0}},
        {"59 lines", {{59}}, {58, 0, 1, 0}},
        {"200 lines", {{200}}, {58, 0, 59, 0, 59, 0, 24, 0}},
        {"10, form feed, 200", {{10}, {0}, {200}}, {10, 0, 57, 0, 59, 0, 59, 0, 25, 0}},
        {"58, form feed, 3", {{58}, {0}, {3}}, {58, 0, 3, 0}},
        {"58, form feed, 58", {{58}, {0}, {58}}, {58, 0, 57, 0, 1, 0}},
        {"117, two form feeds, 3", {{117}, {0}, {0}, {3}}, {58, 0, 59, 0, 0, 3, 0}},
        {"300 lines", {{300}}, {58, 0, 59, 0, 59, 0, 59, 0, 59, 0, 6, 0}},
        {"ends with a form feed", {{5}, {0}}, {5, 0, 0}},
        // The page line count that a loan leaves is where a line read by itself goes on.
        {"5, a line read alone, 60", {{5}, {-1}, {60}}, {58, 0, 8, 0}},
        {"200, a line read alone, 60", {{200}, {-1}, {60}}, {58, 0, 59, 0, 59, 0, 59, 0, 26, 0}},
        {"57, a line read alone, 1", {{57}, {-1}, {1}}, {58, 0, 1, 0}},
        {"58, a line read alone, 1", {{58}, {-1}, {1}}, {58, 0, 2, 0}},
    };
    // Line by line, and with the ordinary lines lent in runs.
    for (const bool lends_runs : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (lends_runs ? ", runs lent" : ", line by line"));
            fakes::MemoryTextFiles files;
            files.lends_runs = lends_runs;
            files.files["in.txt"] = text_of(row.input);
            ModuleVariables vars;
            vars.current_name = "in.txt";
            paginate(vars, files, [] {});
            EXPECT_EQ(runs_of(files.files["doc.tmp"]), row.work_file);
            // Every ordinary line went in a run when runs are lent.
            std::size_t ordinary = 0;
            for (const auto& run : row.input) {
                if (run.lines > 0) ordinary += static_cast<std::size_t>(run.lines);
            }
            EXPECT_EQ(files.lines_lent, lends_runs ? ordinary : 0);
        }
    }
}

TEST(Paginator, CopiesLinesByteForByteAndPacksOnlyInPackMode) {
    for (const bool lends_runs : {false, true}) {
        SCOPED_TRACE(lends_runs ? "runs lent" : "line by line");
        fakes::MemoryTextFiles files;
        files.lends_runs = lends_runs;
        files.files["in.txt"] = std::string("  two  words \r\n\r\n\ta b\r\n \f \r\n", 26);
        ModuleVariables vars;
        vars.current_name = "in.txt";
        paginate(vars, files, [] {});
        EXPECT_EQ(files.files["doc.tmp"], "  two  words \r\n\r\n\ta b\r\n \f \r\n\f\r\n");

        files.files.erase("doc.tmp");
        vars.pack_mode = 1;
        vars.page_line_count = 0;
        paginate(vars, files, [] {});
        // A line of spaces and a form feed counts as ordinary but is written as a form-feed line.
        EXPECT_EQ(files.files["doc.tmp"], "twowords\r\n\r\n\tab\r\n\f\r\n\f\r\n");
        // Three lines of each conversion in runs; the last, without its line end, by itself.
        EXPECT_EQ(files.lines_lent, lends_runs ? 6U : 0U);
    }
}

TEST(Paginator, OpensInputThenWorkFileAndClosesBothInOrder) {
    fakes::MemoryTextFiles files;
    files.files["in.txt"] = "a\r\n";
    ModuleVariables vars;
    vars.current_name = "in.txt";
    paginate(vars, files, [] {});
    const std::vector<std::string> expected = {"open in.txt 1 1", "open doc.tmp 2 2", "close 1",
                                               "close 2"};
    EXPECT_EQ(files.calls, expected);
}

TEST(Paginator, LooksForAnEndFromOutsideBetweenLinesAndOnceTheWorkFileIsClosed) {
    fakes::MemoryTextFiles files;
    files.files["in.txt"] = "a\r\n\f\r\nb\r\n";
    ModuleVariables vars;
    vars.current_name = "in.txt";
    std::vector<std::string> last_call_at_each_look;
    paginate(vars, files, [&] { last_call_at_each_look.push_back(files.calls.back()); });
    ASSERT_FALSE(last_call_at_each_look.empty());
    EXPECT_EQ(last_call_at_each_look.front(), "open doc.tmp 2 2");
    // The last look comes after the close that makes the work file durable, which takes a while:
    // an end asked for then still comes before the replacement.
    EXPECT_EQ(last_call_at_each_look.back(), "close 2");
}

TEST(Paginator, AnExistingWorkFileIsRefusedBeforeAnythingIsWritten) {
    fakes::MemoryTextFiles files;
    files.files["in.txt"] = "a\r\n";
    files.files["doc.tmp"] = "precious\r\n";
    ModuleVariables vars;
    vars.current_name = "in.txt";
    try {
        paginate(vars, files, [] {});
        FAIL() << "no error";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.code(), error::file_already_exists);
    }
    EXPECT_EQ(files.files["doc.tmp"], "precious\r\n");

    // The input is the work file itself: 55 before anything is written.
    vars.current_name = "doc.tmp";
    files.close_all_channels({});
    try {
        paginate(vars, files, [] {});
        FAIL() << "no error";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.code(), error::file_already_open);
    }
    EXPECT_EQ(files.files["doc.tmp"], "precious\r\n");
}

}  // namespace
}  // namespace zentu::dialogue
