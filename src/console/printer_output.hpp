#pragma once
/// The printer line output: a text and a line end to the first parallel printer, wrapped at 80
/// columns, each line end reaching the printer as CR LF.

#include <cstdint>
#include <string_view>

#include "console/dialogue_console.hpp"
#include "errors/call_site.hpp"
#include "errors/error_codes.hpp"
#include "host/printer/printer.hpp"

namespace zentu::console {

inline constexpr int printer_width = 80;

/// The run-time error that a printer condition raises; none for `ok`. The one table of it is
/// the text files' (every road to a printer raises the same errors), handed in by the start-up.
using PrinterErrors = ErrorCode (*)(host::PrinterStatus status);

class PrinterOutput final : public LinePrinter {
public:
    PrinterOutput(host::Printer& printer, PrinterErrors errors)
        : printer_(printer), errors_(errors) {}

    /// Sends `text` and a line end; a text that does not fit on the rest of a begun line is
    /// preceded by one. A printer failure raises the error its condition maps to.
    void line_output(std::string_view text, CallSite site = {}) override;
    /// Closes the printer at the program's end; a failure raises its error.
    void close(CallSite site = {});

    /// Printable bytes sent since the last CR.
    int column() const { return column_; }

private:
    void line_end(CallSite site);
    void send_byte(std::uint8_t byte, bool from_line_end, CallSite site);
    void write_byte(std::uint8_t byte, CallSite site);

    void raise_on_failure(host::PrinterStatus status, CallSite site) const;

    host::Printer& printer_;
    PrinterErrors errors_;
    int column_ = 0;
    bool after_cr_ = false;
};

}  // namespace zentu::console
