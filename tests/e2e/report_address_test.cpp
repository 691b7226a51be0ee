// The address in a fatal report names the dialogue's failing call by its source file and line, so
// the same call gives the same address in every build: a few of them pinned, so that a change
// which moves a call of the dialogue shows here.

#include <gtest/gtest.h>

#include <string>

#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

TEST(ReportAddress, TheDialoguesCallsKeepTheirAddresses) {
    struct Row {
        const char* what;
        const char* work_file;  ///< a doc.tmp left before the run; null: none
        const char* keys;
        const char* report;
    };
    const Row rows[] = {
        {"the main routine's second line input", nullptr, "in.txt\r",
         "Input past end of file in module ZENTU    at address F649:0054"},
        {"the presence probe's open", nullptr, "in.txt\r\rS",
         "Bad file name or number in module ZENTU    at address D1B7:0014"},
        {"the paginator's work file", "left over\r\n", "in.txt\rout.txt\rS",
         "File already exists in module ZENTU    at address 7FD4:0015"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const WorkDir directory;
        directory.write("in.txt", "a line\r\n");
        if (row.work_file != nullptr) directory.write("doc.tmp", row.work_file);
        const ScriptedRun run = run_scripted(directory, row.keys);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find(row.report), std::string::npos) << run.output;
    }
}

}  // namespace
}  // namespace zentu::e2e
