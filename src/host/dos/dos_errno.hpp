#pragma once
/// Host errors (errno) as the DOS answers of the file services.

#include "host/dos/dos_files.hpp"

namespace zentu::host {

/// What the failing host call was doing; some errors mean different things per call.
enum class HostCall {
    open,       ///< opening an existing name (a read-only file system refuses access only)
    create,     ///< making a new file (a full disk or directory leaves no room for an entry)
    transfer,   ///< read, seek, the questions about an open file
    write_out,  ///< write, truncate, fsync, close (a full disk, a quota or a size limit: no room)
    name,       ///< delete, rename, attributes, search
};

/// The DOS answer for `error_number` from a host call on a disk file (`disk`) or a character
/// device.
DosStatus dos_status_of_errno(int error_number, HostCall call, bool disk = true);

}  // namespace zentu::host
