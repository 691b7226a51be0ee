#pragma once
/// The printer ports as the devices that the text files' device words LPT1: to LPT3: open, and
/// the run-time error of a printer's condition on every road to a printer.

#include <array>
#include <optional>
#include <string_view>

#include "errors/call_site.hpp"
#include "errors/error_codes.hpp"
#include "host/printer/printer.hpp"

namespace zentu::textfile {

/// The run-time error that a printer condition raises: a printer is a character device, so its
/// condition takes the critical-error table's answer ("Device unavailable" (68) for no printer,
/// "Out of paper" (27), "Device fault" (25) for a write fault, "Device timeout" (24) for not
/// ready, "Device I/O error" (57) for anything else); none for `ok`.
ErrorCode printer_error(host::PrinterStatus status);

/// A printer port as a device of the text files: the bytes go to the printer unchanged, a
/// failure raises the error its condition maps to; it gives no input.
class PrinterDevice {
public:
    explicit PrinterDevice(host::Printer& printer) : printer_(printer) {}
    /// Sends the bytes; a failure raises its run-time error.
    void send(std::string_view bytes, CallSite site);
    /// The next byte of the device's input: a printer has none.
    std::optional<char> receive(CallSite) { return std::nullopt; }
    /// Whether the machine has the printer at all (a printer port may be configured nowhere).
    bool present() const { return printer_.configured(); }

private:
    host::Printer& printer_;
};

/// The devices behind the printer words, connected by the start-up to the host's printers; a
/// printer left unconnected is a port the machine lacks. KYBD:, SCRN: and CONS: have no device:
/// the modes they accept and the length query that the presence probe makes refuse them before
/// any byte could pass, so their channels take no bytes and give none.
struct DevicePorts {
    std::array<PrinterDevice*, 3> printers{};
};

}  // namespace zentu::textfile
