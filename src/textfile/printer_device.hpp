#pragma once
/// The printer ports as the text files' device words LPT1: to LPT3: reach them, and the run-time
/// error of a printer's condition on every road to a printer.

#include <optional>
#include <string_view>

#include "errors/call_site.hpp"
#include "errors/error_codes.hpp"
#include "host/printer/printer.hpp"
#include "textfile/device_port.hpp"

namespace zentu::textfile {

/// The run-time error that a printer condition raises: a printer is a character device, so its
/// condition takes the critical-error table's answer ("Device unavailable" (68) for no printer,
/// "Out of paper" (27), "Device fault" (25) for a write fault, "Device timeout" (24) for not
/// ready, "Device I/O error" (57) for anything else); none for `ok`.
ErrorCode printer_error(host::PrinterStatus status);

/// A printer port as a device of the text files: the bytes go to the printer unchanged, a
/// failure raises the error its condition maps to; it gives no input.
class PrinterDevice final : public DevicePort {
public:
    explicit PrinterDevice(host::Printer& printer) : printer_(printer) {}
    void send(std::string_view bytes, CallSite site) override;
    std::optional<char> receive(CallSite) override { return std::nullopt; }
    bool present() const override { return printer_.configured(); }

private:
    host::Printer& printer_;
};

}  // namespace zentu::textfile
