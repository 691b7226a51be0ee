/*
 * Runs the start-up check over a table of DOS versions and `no87` texts, comparing both the
 * verdict and the bytes handed to the writing callback.
 */
#include "failure/start_up_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentu::failure {
namespace {

TEST(StartUpChecks, VersionAndNo87DecideTheRoadAndWhatIsWritten) {
    struct Row {
        DosVersion version;
        const char* no87;
        StartUpVerdict verdict;
        std::string written;
    };
    // The pair 2.9 and 2.10 shows that the minor number is not read as a decimal fraction: 9 is
    // less than 10, so 2.9 is too old.
    const std::vector<Row> rows = {
        {host_dos_version, nullptr, StartUpVerdict::run, ""},
        {{2, 10}, nullptr, StartUpVerdict::run, ""},
        {{3, 30}, nullptr, StartUpVerdict::run, ""},
        {{2, 0}, nullptr, StartUpVerdict::requires_dos_2_10, ""},
        {{2, 9}, nullptr, StartUpVerdict::requires_dos_2_10, ""},
        {{1, 25}, "x", StartUpVerdict::end_silently, ""},
        {host_dos_version, "", StartUpVerdict::run, ""},
        {host_dos_version, "   ", StartUpVerdict::run, ""},
        {host_dos_version, "  no coprocessor ", StartUpVerdict::run, "no coprocessor \r\n"},
        {{2, 0}, "x", StartUpVerdict::requires_dos_2_10, "x\r\n"},
    };
    for (const auto& row : rows) {
        std::string written;
        // The callback appends, so text written in several pieces would still compare as one
        // string.
        const auto verdict = check_start_up(row.version, row.no87,
                                            [&](std::string_view bytes) { written += bytes; });
        EXPECT_EQ(verdict, row.verdict) << row.version.major << "." << row.version.minor;
        EXPECT_EQ(written, row.written) << (row.no87 ? row.no87 : "(unset)");
    }
}

}  // namespace
}  // namespace zentu::failure
