// A reading file's bytes lent from mapped windows instead of copied.

#include "host/dos_files_posix.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/dos_errno.hpp"
#include "host/system_call.hpp"

// Loans: the bytes of a file opened for reading, lent from mapped windows without a copy.

namespace zentu::host {

DosResult<std::optional<std::string_view>> PosixDosFiles::read_lent(DosHandle handle,
                                                                    std::size_t max_bytes) {
    const auto found = open_files_.find(handle);
    if (found == open_files_.end()) return {DosStatus::failure(DosCode::invalid_handle)};
    OpenFile& file = found->second;
    if (!file.lends) return {};
    if (file.windows && file.windows->damaged()) {
        // The file was cut while its bytes were out on loan: some of them read as zeros.
        return {dos_status_of_errno(EIO, HostCall::transfer)};
    }
    struct stat info {};
    const off_t position = retry_interrupted(::lseek, handle, 0, SEEK_CUR);
    if (position < 0 || retry_interrupted(::fstat, handle, &info) != 0) {
        return {dos_status_of_errno(errno, HostCall::transfer)};
    }
    const auto left = static_cast<std::uint64_t>(std::max<off_t>(info.st_size - position, 0));
    // At the end, or on a file whose length says nothing (those of /proc), read() tells.
    if (left == 0) return {};
    if (!file.windows) file.windows = std::make_unique<WindowReader>(handle);
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(left, max_bytes));
    if (!file.windows->map(static_cast<std::uint64_t>(position), size)) {
        // A file the host cannot map is read from here on.
        file.lends = false;
        file.windows.reset();
        return {};
    }
    const off_t next = position + static_cast<off_t>(size);
    if (retry_interrupted(::lseek, handle, next, SEEK_SET) < 0) {
        return {dos_status_of_errno(errno, HostCall::transfer)};
    }
    // The next loan is mapped while this one is read.
    if (left > size) {
        file.windows->prepare(
            static_cast<std::uint64_t>(next),
            static_cast<std::size_t>(std::min<std::uint64_t>(left - size, max_bytes)));
    }
    return {{}, file.windows->bytes()};
}

}  // namespace zentu::host
