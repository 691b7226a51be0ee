#pragma once
/// Typed file names as full names ("C:\DIR\NAME.EXT") and as host paths, and the device words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/call_site.hpp"
#include "host/dos/dos_files.hpp"

namespace zentu::textfile {

/// The longest full name, in characters.
inline constexpr std::size_t full_name_limit = 128;

struct FullName {
    std::string text;       ///< drive, colon, path from a backslash, upper case
    host::DosPath path;     ///< the same file as typed, for the host
    bool wildcard = false;  ///< the last component holds * or ?

    /// The full name up to and including its last separator.
    std::string_view directory_part() const;
};

/// The full name of `name`; raises "Bad file name" (64) for a refused name and "Device
/// unavailable" (68) for a drive whose current directory the host cannot report.
FullName build_full_name(std::string_view name, host::DosFiles& files, CallSite site);

enum class DeviceKind { keyboard, screen, console, serial, printer, pipe };

/// A device word: one of the table's four-letter words and a colon, opening a device.
struct DeviceWord {
    DeviceKind kind;
    int port = 0;                     ///< 1 to 3 for the serial and printer ports
    std::uint8_t accepted_modes = 0;  ///< bit per open mode (1, 2, 4)
    std::string_view option_text;     ///< what follows the colon
};

/// The device word that `name` opens: five or more characters, a table word (any letter case)
/// and a colon as the fifth.
std::optional<DeviceWord> find_device_word(std::string_view name);

}  // namespace zentu::textfile
