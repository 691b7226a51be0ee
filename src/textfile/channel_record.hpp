#pragma once
/// What every open channel has, whatever its mode: its mode, what it is open on and its names,
/// and the sizes of the channels' buffers.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/dos/dos_files.hpp"
#include "textfile/device_port.hpp"
#include "textfile/full_name.hpp"

namespace zentu::textfile {

/// The longest line that read_line hands out, in bytes.
inline constexpr std::size_t longest_line_bytes = 32766;

/// How much a disk channel's own buffer holds: a whole number of the 512-byte logical blocks, so
/// that the host reads ahead and writes behind in large pieces. (A disk input the host can lend
/// is read in larger loans, and long runs of lines go out without passing through the buffer.)
inline constexpr std::size_t disk_transfer_bytes = 64 * 1024;

/// A character device moves one byte at a time in; its output goes out line by line.
inline constexpr std::size_t device_input_bytes = 1;
inline constexpr std::size_t device_output_bytes = 512;

struct ChannelRecord {
    std::int16_t mode = 0;
    host::DosHandle handle = -1;  ///< none on a device word
    bool character_device = false;
    std::optional<DeviceWord> device_word;
    DevicePort* port = nullptr;  ///< a device word's device, when it has one
    FullName full_name;
    std::optional<host::FileIdentity> identity;
};

/// What a channel's reading or writing part moves bytes through: the host's services and the
/// handle, or a device word's device.
struct ChannelLink {
    host::DosFiles* files = nullptr;
    host::DosHandle handle = -1;
    bool character_device = false;
    bool device_word = false;
    DevicePort* port = nullptr;
};

inline ChannelLink link_of(host::DosFiles& files, const ChannelRecord& record) {
    return {&files, record.handle, record.character_device, record.device_word.has_value(),
            record.port};
}

}  // namespace zentu::textfile
