#pragma once
/// The printer line output: a text and a line end to the standard printer.

#include <string_view>

#include "failure/call_site.hpp"
#include "host/printer.hpp"

namespace zentu::console {

class PrinterOutput {
public:
    explicit PrinterOutput(host::Printer& printer) : printer_(printer) {}

    /// Sends `text` followed by CR LF. A printer failure raises the error its condition maps to
    /// (68 no printer, 27 out of paper, 25 write fault, 24 not ready, 57 anything else).
    void line_output(std::string_view text, CallSite site = {});

private:
    host::Printer& printer_;
};

}  // namespace zentu::console
