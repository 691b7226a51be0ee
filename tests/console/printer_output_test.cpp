// The printer line output: the bytes that reach the printer, wrapping, the column and failures.

#include <gtest/gtest.h>

#include <string>

#include "console/printer_output.hpp"
#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"
#include "support/fake_printer.hpp"
#include "support/raised_error.hpp"
#include "textfile/printer_device.hpp"

namespace zentu::console {
namespace {

// Sends lines through PrinterOutput to a fake printer that records the bytes and can be told to
// fail from a given send on. A line goes out byte by byte, followed by CR LF, and the output keeps
// a column from one call to the next, which decides where a line wraps and whether a line end has
// to come first. In the table, a text that reaches column 80 wraps at once, so exactly 80
// characters are followed by two line ends. The function handed to the constructor turns a failed
// printer status into the error that is raised.
TEST(PrinterOutput, LinesReachThePrinterWithCrLfWrappedAt80Columns) {
    const std::string eighty(80, 'x');
    struct Row {
        const char* what;
        std::vector<std::string> lines;
        std::string printed;
        int column_after;
    };
    const std::vector<Row> rows = {
        {"a form feed at column 0", {"\f"}, "\f\r\n", 0},
        {"81 printable bytes at column 0", {eighty + "y"}, eighty + "\r\ny\r\n", 0},
        {"exactly 80 wrap and then end the line", {eighty}, eighty + "\r\n\r\n", 0},
        {"an empty text is a line end", {""}, "\r\n", 0},
        {"a CR in the text brings its LF", {"a\rb"}, "a\r\nb\r\n", 0},
        {"an LF in the text is sent as it is", {"a\nb"}, "a\nb\r\n", 0},
        {"after a CR in the text, a text LF is still sent", {"a\r\nb"}, "a\r\n\nb\r\n", 0},
        {"a backspace takes a column off",
         {std::string(79, 'x') + "\b" + "yz"},
         std::string(79, 'x') + "\byz\r\n\r\n",
         0},
        {"a tab counts no column",
         {std::string(79, 'x') + "\tq"},
         std::string(79, 'x') + "\tq\r\n\r\n",
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fakes::FakePrinter printer;
        PrinterOutput output(printer, textfile::printer_error);
        for (const auto& line : row.lines) output.line_output(line);
        EXPECT_EQ(printer.received, row.printed);
        EXPECT_EQ(output.column(), row.column_after);
    }
}

TEST(PrinterOutput, TextThatDoesNotFitABegunLineIsPrecededByALineEnd) {
    // Every line ends with a CR, so only a line cut off by a failure leaves a begun line: here
    // the third byte fails and the column stays at 2.
    fakes::FakePrinter printer;
    PrinterOutput output(printer, textfile::printer_error);
    // Two bytes get through and the third fails, which leaves the line begun.
    printer.fail_from_send(3, host::PrinterStatus::not_ready);
    EXPECT_THROW(output.line_output("abcd"), RunTimeError);
    EXPECT_EQ(output.column(), 3);  // counted before the write that failed
    printer.fail_from_send(0, host::PrinterStatus::ok);
    printer.received.clear();
    // 77 bytes fit on the 77 columns left; 78 do not.
    output.line_output(std::string(77, 'f'));
    // 3 + 77 = 80, so the text reaches the last column and wraps, and its own line end follows:
    // two in a row.
    EXPECT_EQ(printer.received, std::string(77, 'f') + "\r\n\r\n");
    printer.fail_from_send(3, host::PrinterStatus::not_ready);
    // The fake counts sends over its whole life. Without the reset the count would be past 3
    // already, and the very first byte would fail and leave a different column.
    printer.sends = 0;
    EXPECT_THROW(output.line_output("abcd"), RunTimeError);
    printer.fail_from_send(0, host::PrinterStatus::ok);
    printer.received.clear();
    output.line_output(std::string(78, 'g'));
    // 3 + 78 = 81 is one too many, so a line end comes first. From column 0 the 78 characters stay
    // short of column 80, and a single line end follows.
    EXPECT_EQ(printer.received, "\r\n" + std::string(78, 'g') + "\r\n");
}

TEST(PrinterOutput, FailuresRaiseTheErrorsOfTheirConditions) {
    // Two different statuses share the error for an unavailable device; the other four have one
    // each.
    const std::vector<std::pair<host::PrinterStatus, ErrorCode>> rows = {
        {host::PrinterStatus::unavailable, error::device_unavailable},
        {host::PrinterStatus::unit_unknown, error::device_unavailable},
        {host::PrinterStatus::out_of_paper, error::out_of_paper},
        {host::PrinterStatus::write_fault, error::device_fault},
        {host::PrinterStatus::not_ready, error::device_timeout},
        {host::PrinterStatus::other_failure, error::device_io_error},
    };
    for (const auto& [status, code] : rows) {
        fakes::FakePrinter printer;
        // The line is three bytes, the form feed, CR and LF, so the failure hits the CR.
        printer.fail_from_send(2, status);
        PrinterOutput output(printer, textfile::printer_error);
        EXPECT_EQ(fakes::code_raised_by([&] { output.line_output("\f"); }), code);
        // The first byte went out; the one that failed and the rest did not.
        EXPECT_EQ(printer.received, "\f");
        // Asked directly, the conversion gives the same code as the one raised through the output.
        EXPECT_EQ(textfile::printer_error(status), code);
    }
    EXPECT_EQ(textfile::printer_error(host::PrinterStatus::ok), error::none);
}

TEST(PrinterOutput, NoPrinterRaises68AtTheFirstByte) {
    host::NoPrinter printer;
    // Building the output on a missing printer raises nothing; the error waits for the first byte
    // sent.
    PrinterOutput output(printer, textfile::printer_error);
    EXPECT_EQ(fakes::code_raised_by([&] { output.line_output("\f"); }), error::device_unavailable);
}

}  // namespace
}  // namespace zentu::console
