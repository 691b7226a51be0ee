#pragma once
/// The devices that the device words LPT1: to LPT3: open, as the text files reach them; connected
/// by the start-up to the host's printers.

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

/// The ports behind the printer words; a printer left unconnected is a port the machine lacks.
/// KYBD:, SCRN: and CONS: have no port: the modes they accept and the length query that the
/// presence probe makes refuse them before any byte could pass, so their channels take no bytes
/// and give none.
struct DevicePorts {
    std::array<DevicePort*, 3> printers{};
};

}  // namespace zentu::textfile
