#pragma once
/// What the reading and the writing part of a channel move their bytes through (the host's
/// services and the handle, or a device word's device), and how much their buffers hold.

#include <cstddef>

#include "host/dos/dos_files.hpp"

namespace zentu::textfile {

class PrinterDevice;

/// The longest line that read_line hands out, in bytes.
inline constexpr std::size_t longest_line_bytes = 32766;

/// How much a disk channel's own buffer holds: a whole number of the 512-byte logical blocks, so
/// that the host reads ahead and writes behind in large pieces. (A disk input the host can lend
/// is read in larger loans, and long runs of lines go out without passing through the buffer.)
inline constexpr std::size_t disk_transfer_bytes = 64 * 1024;

/// A character device moves one byte at a time in; its output goes out line by line.
inline constexpr std::size_t device_input_bytes = 1;
inline constexpr std::size_t device_output_bytes = 512;

/// What a channel's reading or writing part moves bytes through: the host's services and the
/// handle, or a device word's device.
struct ChannelLink {
    host::DosFiles* files = nullptr;
    host::DosHandle handle = -1;
    bool character_device = false;
    bool device_word = false;
    PrinterDevice* port = nullptr;
};

}  // namespace zentu::textfile
