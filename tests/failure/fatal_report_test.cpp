/*
 * Checks the report of a fatal error twice over: as the exact bytes built from a code and an
 * optional location, and as those bytes arrive through a screen. The table covers the layout and
 * the codes that drop the location. The two screen tests then send a report to redirected output
 * and to the display, and check where the next output would begin.
 */
#include "failure/fatal_report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "errors/call_site.hpp"
#include "support/fake_display.hpp"
#include "support/fake_printer.hpp"
#include "support/memory_output_stream.hpp"

namespace zentu::failure {
namespace {

struct ReportRow {
    const char* what;
    ErrorCode code;
    // Empty when the failure has no place in the program's code; the report then ends after the
    // message.
    std::optional<CallSite> location;
    std::string bytes;
};

TEST(FatalReportBytes, LayoutOfTheReport) {
    // The rows pin the boundary at 0x9800: code 0x9000 still prints its location, while 0x9800 and
    // the higher codes here drop it even when one is passed. Segment and offset are padded to four
    // upper-case hex digits, so 0x00A0 and 0x0001 give 00A0:0001.
    const std::vector<ReportRow> rows = {
        {"numbered error with a location", 53, CallSite(0x1A2B, 0x01F3),
         "\r\nFile not found in module ZENTU    at address 1A2B:01F3\r\n"},
        {"error without a text keeps the location part", 60, CallSite(0x1A2B, 0x01F3),
         "\r\nUnprintable error in module ZENTU    at address 1A2B:01F3\r\n"},
        {"leading zeros kept", 11, CallSite(0x00A0, 0x0001),
         "\r\nDivision by zero in module ZENTU    at address 00A0:0001\r\n"},
        {"upper-case digits at both ends of the range", 6, CallSite(0xFFFF, 0x0000),
         "\r\nOverflow in module ZENTU    at address FFFF:0000\r\n"},
        {"hex digits in every place", 52, CallSite(0xABCD, 0xEF09),
         "\r\nBad file name or number in module ZENTU    at address ABCD:EF09\r\n"},
        {"string space corrupt is below 0x9800", 0x9000, CallSite(0x0123, 0x4567),
         "\r\nString space corrupt in module ZENTU    at address 0123:4567\r\n"},
        {"start-up failure has no location", 7, std::nullopt, "\r\nOut of memory\r\n"},
        {"0x9800 never shows a location", 0x9800, CallSite(0x1A2B, 0x01F3),
         "\r\nRequires DOS 2.10 or later\r\n"},
        {"0x9800 without a location", 0x9800, std::nullopt, "\r\nRequires DOS 2.10 or later\r\n"},
        {"0x9803", 0x9803, CallSite(1, 2), "\r\nDOS memory-arena error\r\n"},
        {"0x9804", 0x9804, CallSite(1, 2), "\r\nFar heap corrupt\r\n"},
        {"unknown code from 0x9800 up", 0xA000, CallSite(1, 2), "\r\nUnprintable error\r\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(fatal_report_bytes(row.code, row.location), row.bytes) << row.what;
    }
}

TEST(FatalReport, GoesToRedirectedStandardOutputAsItsBytes) {
    fakes::FakeDisplay display;
    fakes::FakePrinter printer;
    fakes::MemoryOutputStream output;
    console::ScreenStart start;
    start.redirected_output = &output;
    console::Screen screen(display, printer, start);

    fatal_report(screen, 53, CallSite(0x1A2B, 0x01F3));

    EXPECT_EQ(output.bytes, "\r\nFile not found in module ZENTU    at address 1A2B:01F3\r\n");
    // The stream stands at column 1: a full line of 80 still fits on it.
    screen.write_text(std::string(80, 'p'), console::LineEnd::without);
    // A column count left over from the report would make the 80 characters wrap, and a line break
    // would show up among them.
    EXPECT_EQ(output.bytes, "\r\nFile not found in module ZENTU    at address 1A2B:01F3\r\n" +
                                std::string(80, 'p'));
    EXPECT_TRUE(printer.received.empty());
}

TEST(FatalReport, OnTheScreenStartsALineAndLeavesTheCursorOnTheNext) {
    fakes::FakeDisplay display;
    fakes::FakePrinter printer;
    console::ScreenStart start;
    // Starting in the middle of row 3 makes the leading line break visible: the message has to
    // begin at column 1 of row 4, not at column 10.
    start.cursor = host::TerminalPosition{3, 10};
    console::Screen screen(display, printer, start);

    fatal_report(screen, 0x9800, std::nullopt);

    const std::string_view message = "Requires DOS 2.10 or later";
    std::string row_four;
    for (int column = 1; column <= static_cast<int>(message.size()); ++column) {
        row_four += static_cast<char>(screen.memory().at(4, column).byte);
    }
    EXPECT_EQ(row_four, message);
    // The closing line break moves the cursor from the end of the message on row 4 to the start of
    // row 5.
    EXPECT_EQ(screen.state().cursor_row, 5);
    EXPECT_EQ(screen.state().cursor_column, 1);
}

}  // namespace
}  // namespace zentu::failure
