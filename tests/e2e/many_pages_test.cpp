// Conversions over many pages through the real program: runs of plain lines lent by the text
// files, form-feed lines of the input and lines read one by one, all meeting page ends.

#include <gtest/gtest.h>

#include <string>

#include "support/page_rule_text.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

/// 500 lines of varied lengths with spaces in them, form-feed lines of the input alone and two in
/// a row, lines with a NUL (read one by one) between the runs, one of them the last line of a
/// full page (line 356: the form feed before line 300 counts one, then 57 lines), so that the
/// next run starts on a full page, an empty line, and a long last page.
std::string many_pages() {
    std::string text;
    for (int i = 1; i <= 500; ++i) {
        if (i == 40 || i == 117 || i == 118 || i == 176 || i == 300) text += "\f\r\n";
        std::string line = "line " + std::to_string(i) +
                           std::string(static_cast<std::size_t>(i % 23), ' ') + "of text";
        if (i == 58 || i == 59 || i == 234 || i == 356 || i == 412) line.insert(3, 1, '\0');
        if (i == 350) line.clear();
        text += line + "\r\n";
    }
    return text;
}

TEST(ManyPages, TheWorkFileFollowsThePageRuleOverEveryPage) {
    const std::string text = many_pages();
    struct Row {
        const char* what;
        const char* keys;
        bool pack;
    };
    const Row rows[] = {
        {"S", "in.txt\rout.txt\rS", false},
        {"P", "in.txt\rout.txt\rP", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const WorkDir directory;
        directory.write("in.txt", text);
        const ScriptedRun run = run_scripted(directory, row.keys);
        EXPECT_EQ(run.status, 0);
        ASSERT_NE(run.output.find("Completed!"), std::string::npos) << run.output;
        EXPECT_EQ(directory.read("out.txt"), fakes::page_rule_text(text, row.pack));
    }
}

}  // namespace
}  // namespace zentu::e2e
