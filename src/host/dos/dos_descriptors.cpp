// The host descriptors behind the DOS handles, and directory entries made durable.

#include "host/dos/dos_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/system/system_call.hpp"

namespace zentu::host::dos_descriptors {

int open_retrying(const char* path, int flags, mode_t mode) {
    const int fd = retry_interrupted(::open, path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= first_printer_handle) {
        close_descriptor(fd);
        // Set after the close, which may itself change errno, so that the caller finds EMFILE
        // beside the -1.
        errno = EMFILE;
        return -1;
    }
    return fd;
}

void sync_directory(const std::string& directory) {
    const int fd = open_retrying(directory.c_str(), O_RDONLY | O_DIRECTORY);
    // Best effort: neither a failed open nor a failed fsync is reported to the caller, though
    // errno may have changed.
    if (fd < 0) return;
    retry_interrupted(::fsync, fd);
    close_descriptor(fd);
}

}  // namespace zentu::host::dos_descriptors
