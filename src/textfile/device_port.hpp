#pragma once
/// The devices that the device words (KYBD:, SCRN:, CONS:, LPT1: ...) open, as the text files
/// reach them; connected by whoever owns the console and the printer.

#include <array>
#include <optional>
#include <string_view>

#include "errors/call_site.hpp"

namespace zentu::textfile {

class DevicePort {
public:
    virtual ~DevicePort() = default;
    /// Sends the bytes; a failure raises its run-time error.
    virtual void send(std::string_view bytes, CallSite site) = 0;
    /// The next byte of the device's input; empty at its end.
    virtual std::optional<char> receive(CallSite site) = 0;
    /// Whether the machine has the device at all (a printer port may be configured nowhere).
    virtual bool present() const { return true; }
};

/// The ports behind the device words. A keyboard, screen or console left unconnected takes
/// bytes and gives none; a printer left unconnected is a port the machine lacks.
struct DevicePorts {
    DevicePort* keyboard = nullptr;
    DevicePort* screen = nullptr;
    DevicePort* console = nullptr;
    std::array<DevicePort*, 3> printers{};
};

}  // namespace zentu::textfile
