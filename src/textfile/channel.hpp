#pragma once
/// One open channel: its record (what every channel has, whatever its mode) and the part its mode
/// gives it, reading or writing.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "errors/call_site.hpp"
#include "host/dos/dos_files.hpp"
#include "textfile/channel_link.hpp"
#include "textfile/full_name.hpp"
#include "textfile/input_channel.hpp"
#include "textfile/output_channel.hpp"
#include "textfile/printer_device.hpp"

namespace zentu::textfile {

/// What every open channel has: its mode, what it is open on and its names.
struct ChannelRecord {
    std::int16_t mode = 0;
    host::DosHandle handle = -1;  ///< none on a device word
    bool character_device = false;
    std::optional<DeviceWord> device_word;
    PrinterDevice* port = nullptr;  ///< a device word's device, when it has one
    FullName full_name;
    std::optional<host::FileIdentity> identity;
};

class Channel {
public:
    /// A channel on a host handle (a disk file, or a character device when `character_device`).
    Channel(host::DosFiles& files, std::int16_t open_mode, host::DosHandle handle,
            bool character_device, FullName full_name, std::optional<host::FileIdentity> identity);
    /// A channel on a device word.
    Channel(host::DosFiles& files, std::int16_t open_mode, DeviceWord word, PrinterDevice* port);

    std::int16_t mode() const { return record_.mode; }
    host::DosHandle handle() const { return record_.handle; }
    bool character_device() const { return record_.character_device; }
    const std::optional<DeviceWord>& device_word() const { return record_.device_word; }
    const std::string& full_name() const { return record_.full_name.text; }
    const std::optional<host::FileIdentity>& identity() const { return record_.identity; }

    /// The reading part (mode 1), else null.
    InputChannel* input() { return std::get_if<InputChannel>(&part_); }
    /// The writing part (mode 2), else null.
    OutputChannel* output() { return std::get_if<OutputChannel>(&part_); }

    /// -1 when the text of an input channel has ended, else 0; consumes nothing.
    std::int16_t end_of_file(CallSite site);
    /// Hands an output channel's buffered bytes to the host; nothing for other modes.
    WriteOutFailure write_out();

private:
    void take_part(host::DosFiles& files);

    ChannelRecord record_;
    /// A random-mode channel has neither part: it is only measured.
    std::variant<std::monostate, InputChannel, OutputChannel> part_;
};

}  // namespace zentu::textfile
