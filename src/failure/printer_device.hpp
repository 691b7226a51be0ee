#pragma once
/// The printers as the text files' device words LPT1: to LPT3: reach them.

#include <optional>
#include <string_view>

#include "errors/call_site.hpp"
#include "host/printer.hpp"
#include "textfile/device_port.hpp"

namespace zentu::failure {

/// A printer port as a device of the text files: the bytes go to the printer unchanged, a
/// failure raises the error its condition maps to; it gives no input.
class PrinterDevice final : public textfile::DevicePort {
public:
    explicit PrinterDevice(host::Printer& printer) : printer_(printer) {}
    void send(std::string_view bytes, CallSite site) override;
    std::optional<char> receive(CallSite) override { return std::nullopt; }
    bool present() const override { return printer_.configured(); }

private:
    host::Printer& printer_;
};

}  // namespace zentu::failure
