/*
 * Sends bytes through a printer device into a recording fake and checks that they arrive
 * unaltered, that nothing can be received, and that a failing status surfaces as a raised error.
 */
#include "textfile/printer_device.hpp"

#include <gtest/gtest.h>

#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"
#include "support/fake_printer.hpp"

namespace zentu::textfile {
namespace {

TEST(PrinterDevice, PassesBytesUnchangedAndRaisesOnFailure) {
    fakes::FakePrinter printer;
    PrinterDevice device(printer);
    device.send("a\r\n\f", {});
    EXPECT_EQ(printer.received, "a\r\n\f");
    EXPECT_FALSE(device.receive({}).has_value());
    // The count includes the send already made above, so the very next one is number 2 and fails.
    printer.fail_from_send(2, host::PrinterStatus::out_of_paper);
    try {
        device.send("b", {});
        ADD_FAILURE() << "no error raised";
    } catch (const RunTimeError& failure) {
        EXPECT_EQ(failure.code(), error::out_of_paper);
    }
}

}  // namespace
}  // namespace zentu::textfile
