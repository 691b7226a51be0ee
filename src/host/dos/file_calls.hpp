#pragma once
/// The host file calls beneath the POSIX DOS file services: host errors (errno) as DOS answers,
/// descriptors kept below the printer handles, directory entries made durable, permissions
/// taken from another file, a rename that never replaces, and the mount a path lies on.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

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

namespace file_calls {

/// Printer handles lie above every descriptor this process gets (the host hands out the lowest
/// free one, and one this high is turned back), so no file's handle is taken for a printer's.
inline constexpr DosHandle first_printer_handle = 0x7000'0000;

/// open(2) run again when interrupted, close-on-exec and never taking a controlling terminal;
/// a descriptor at or above `first_printer_handle` is closed and answers EMFILE.
int open_retrying(const char* path, int flags, mode_t mode = 0);

/// Makes a directory's entries durable; file systems that cannot sync a directory pass.
void sync_directory(const std::string& directory);

/// The identity of the file that `info` describes.
inline FileIdentity identity_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

/// The mode a new file is created with (the umask takes its part) and the owner's bits it must
/// have whatever the umask.
struct Permissions {
    mode_t mode = 0666;
    mode_t owner = S_IWUSR;
};

/// A new file's permissions: the umask's default, or those of the regular file open on `model`,
/// read and write for the owner added. A model that cannot be asked leaves the file the owner's.
Permissions permissions_like(std::optional<DosHandle> model);

/// Gives the file `file` no permission that `replaced` does not grant (the owner's reading and
/// writing stay, as on every file the program makes) and, as root, the owner and group of
/// `replaced`; durable before the file takes the name. Another user cannot give a file away:
/// the owner stays then.
DosStatus take_permissions_of(const std::string& file, const struct stat& replaced);

/// Renames `from` to `to` unless `to` exists (access denied then).
DosStatus rename_without_replacing(const std::string& from, const std::string& to);

/// The mount that `path` lies on (its device where the host names no mounts); none when the
/// path cannot be asked.
std::optional<std::uint64_t> mount_of(const std::string& path);

}  // namespace file_calls

}  // namespace zentu::host
