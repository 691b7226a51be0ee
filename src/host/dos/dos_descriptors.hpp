#pragma once
/// Private to the POSIX DOS file services: the host descriptors behind the handles, and the
/// durability of directory entries.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "host/dos/dos_files.hpp"

namespace zentu::host::dos_descriptors {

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

}  // namespace zentu::host::dos_descriptors
