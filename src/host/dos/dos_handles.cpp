// The DOS file services on open handles: open, create, read, write, truncate, seek, close.

#include "host/dos/dos_files_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "host/dos/dos_descriptors.hpp"
#include "host/dos/dos_errno.hpp"
#include "host/dos/dos_paths.hpp"
#include "host/system/system_call.hpp"

// The services on handles: open, create, read, write (gathered too), truncate, seek, close and
// what a handle stands for.

namespace zentu::host {

namespace {

using dos_descriptors::identity_of;
using dos_descriptors::open_retrying;

int access_flags(DosAccess access) {
    switch (access) {
        case DosAccess::read:
            return O_RDONLY;
        case DosAccess::write:
            return O_WRONLY;
        case DosAccess::read_write:
            return O_RDWR;
    }
    return O_RDONLY;
}

/// The mode a new file is created with (the umask takes its part) and the owner's bits it must
/// have whatever the umask.
struct Permissions {
    mode_t mode = 0666;
    mode_t owner = S_IWUSR;
};

/// A new file's permissions: the umask's default, or those of the regular file open on `model`,
/// read and write for the owner added. A model that cannot be asked leaves the file the owner's.
Permissions permissions_like(std::optional<DosHandle> model) {
    if (!model) return {};
    struct stat info {};
    if (retry_interrupted(::fstat, *model, &info) != 0) return {0600, S_IRUSR | S_IWUSR};
    if (!S_ISREG(info.st_mode)) return {};
    return {static_cast<mode_t>(info.st_mode & 0777), S_IRUSR | S_IWUSR};
}

}  // namespace

DosResult<DosHandle> PosixDosFiles::open(const DosPath& path, DosAccess access) {
    const dos_paths::HostPath host = dos_paths::resolve(path, relative_base());
    if (!host.status.ok()) return {host.status};
    const int flags = access_flags(access);
    if (host.device == DosDevice::nul || host.device == DosDevice::con) {
        int fd = -1;
        // A process without a controlling terminal has a console that takes and gives nothing.
        if (host.device == DosDevice::con) fd = open_retrying("/dev/tty", flags);
        if (fd < 0) fd = open_retrying("/dev/null", flags);
        if (fd < 0) return {dos_status_of_errno(errno, HostCall::open, false)};
        open_files_[fd] = OpenFile{false, false, {}, false, {}};
        return {{}, fd};
    }
    if (host.device == DosDevice::printer) return open_printer(host.printer_port, access);
    if (host.device != DosDevice::none) {
        // No serial port is connected to this machine.
        return {DosStatus::critical_failure({critical::unknown_unit, false})};
    }
    const std::string file = host.full();
    struct stat info {};
    if (retry_interrupted(::stat, file.c_str(), &info) != 0) {
        return {dos_status_of_errno(errno, HostCall::open)};
    }
    const bool regular = S_ISREG(info.st_mode);
    if (!regular && !S_ISCHR(info.st_mode)) return {DosStatus::failure(DosCode::access_denied)};
    if (regular && access != DosAccess::read && (info.st_mode & S_IWUSR) == 0) {
        return {DosStatus::failure(DosCode::access_denied)};
    }
    const int fd = open_retrying(file.c_str(), flags);
    if (fd < 0) return {dos_status_of_errno(errno, HostCall::open, regular)};
    open_files_[fd] =
        OpenFile{regular, false, host.directory, regular && access == DosAccess::read, {}};
    return {{}, fd};
}

DosResult<DosHandle> PosixDosFiles::create(const DosPath& path,
                                           std::optional<DosHandle> permissions_from) {
    const dos_paths::HostPath host = dos_paths::resolve(path, relative_base());
    if (!host.status.ok()) return {host.status};
    if (host.device != DosDevice::none || host.name.empty()) {
        return {DosStatus::failure(DosCode::access_denied)};
    }
    const Permissions permissions = permissions_like(permissions_from);
    const int fd = open_retrying(host.full().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                 permissions.mode);
    if (fd < 0) {
        if (errno == ENOENT) return {DosStatus::failure(DosCode::path_not_found)};
        return {dos_status_of_errno(errno, HostCall::create)};
    }
    // A new file has normal attributes: writable by its owner whatever the umask (which gives
    // the rest of its mode), so that the read-only rule never refuses the program's own files.
    // A file system that keeps no such mode refuses nothing for it either.
    struct stat made {};
    if (retry_interrupted(::fstat, fd, &made) == 0 &&
        (made.st_mode & permissions.owner) != permissions.owner) {
        static_cast<void>(
            retry_interrupted(::fchmod, fd, (made.st_mode & 07777) | permissions.owner));
    }
    open_files_[fd] = OpenFile{true, false, host.directory, false, {}};
    return {{}, fd};
}

DosResult<std::size_t> PosixDosFiles::read(DosHandle handle, std::span<char> buffer) {
    if (printer_of(handle) != nullptr) return {DosStatus::failure(DosCode::access_denied)};
    const auto file = open_files_.find(handle);
    if (file == open_files_.end()) return {DosStatus::failure(DosCode::invalid_handle)};
    const ssize_t count = retry_interrupted(::read, handle, buffer.data(), buffer.size());
    if (count < 0) return {dos_status_of_errno(errno, HostCall::transfer, file->second.disk)};
    return {{}, static_cast<std::size_t>(count)};
}

DosResult<std::size_t> PosixDosFiles::write_gathered(DosHandle handle,
                                                     std::span<const std::string_view> pieces) {
    if (printer_of(handle) != nullptr) return DosFiles::write_gathered(handle, pieces);
    const auto file = open_files_.find(handle);
    if (file == open_files_.end()) return {DosStatus::failure(DosCode::invalid_handle)};
    file->second.written = true;
    // The pieces go out in as few host calls as the host takes, each as many as it allows.
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const std::string_view piece : pieces) {
        if (!piece.empty()) vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    const auto most_at_once = static_cast<std::size_t>(IOV_MAX);
    std::size_t done = 0;
    std::size_t next = 0;
    while (next < vectors.size()) {
        const std::size_t count = std::min(most_at_once, vectors.size() - next);
        const ssize_t written =
            retry_interrupted(::writev, handle, vectors.data() + next, static_cast<int>(count));
        if (written < 0) {
            return {dos_status_of_errno(errno, HostCall::write_out, file->second.disk), done};
        }
        if (written == 0) return {DosStatus::failure(DosCode::disk_full), done};
        done += static_cast<std::size_t>(written);
        // Past the pieces that went out whole; a piece cut short keeps its rest.
        auto left = static_cast<std::size_t>(written);
        while (next < vectors.size() && left >= vectors[next].iov_len) {
            left -= vectors[next].iov_len;
            ++next;
        }
        if (left > 0) {
            vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + left;
            vectors[next].iov_len -= left;
        }
    }
    return {{}, done};
}

DosResult<std::size_t> PosixDosFiles::write(DosHandle handle, std::string_view bytes) {
    if (Printer* printer = printer_of(handle)) return write_printer(*printer, bytes);
    const auto file = open_files_.find(handle);
    if (file == open_files_.end()) return {DosStatus::failure(DosCode::invalid_handle)};
    file->second.written = true;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            retry_interrupted(::write, handle, bytes.data() + done, bytes.size() - done);
        if (count > 0) {
            done += static_cast<std::size_t>(count);
            continue;
        }
        if (count == 0) return {DosStatus::failure(DosCode::disk_full), done};
        return {dos_status_of_errno(errno, HostCall::write_out, file->second.disk), done};
    }
    return {{}, done};
}

DosStatus PosixDosFiles::truncate(DosHandle handle) {
    if (printer_of(handle) != nullptr) return {};
    const auto file = open_files_.find(handle);
    if (file == open_files_.end()) return DosStatus::failure(DosCode::invalid_handle);
    file->second.written = true;
    const off_t position = retry_interrupted(::lseek, handle, 0, SEEK_CUR);
    if (position < 0 || retry_interrupted(::ftruncate, handle, position) != 0) {
        return dos_status_of_errno(errno, HostCall::write_out, file->second.disk);
    }
    return {};
}

DosResult<std::int64_t> PosixDosFiles::seek(DosHandle handle, std::int64_t offset, SeekFrom from) {
    // A printer has no position: it is always at 0.
    if (printer_of(handle) != nullptr) return {{}, 0};
    if (!open_files_.contains(handle)) return {DosStatus::failure(DosCode::invalid_handle)};
    const int whence = from == SeekFrom::start ? SEEK_SET
                       : from == SeekFrom::end ? SEEK_END
                                               : SEEK_CUR;
    const off_t position = retry_interrupted(::lseek, handle, static_cast<off_t>(offset), whence);
    if (position < 0) return {dos_status_of_errno(errno, HostCall::transfer)};
    return {{}, static_cast<std::int64_t>(position)};
}

DosStatus PosixDosFiles::close(DosHandle handle) {
    // The port stays open (and a command keeps running) until the program's end closes it.
    if (printer_handles_.erase(handle) != 0) return {};
    const auto file = open_files_.find(handle);
    if (file == open_files_.end()) return DosStatus::failure(DosCode::invalid_handle);
    OpenFile closing = std::move(file->second);
    open_files_.erase(file);
    // Bytes that find no room only now, at the sync or the close, are a full disk as at the write.
    DosStatus status;
    if (closing.disk && closing.written) {
        if (retry_interrupted(::fsync, handle) != 0 && errno != EINVAL) {
            status = dos_status_of_errno(errno, HostCall::write_out);
        }
        dos_descriptors::sync_directory(closing.directory);
    }
    if (close_descriptor(handle) != 0 && status.ok()) {
        status = dos_status_of_errno(errno, HostCall::write_out, closing.disk);
    }
    return status;
}

DosResult<DeviceInfo> PosixDosFiles::device_info(DosHandle handle) {
    if (printer_of(handle) != nullptr) return {{}, DeviceInfo{true, false}};
    struct stat info {};
    if (retry_interrupted(::fstat, handle, &info) != 0) {
        return {dos_status_of_errno(errno, HostCall::transfer)};
    }
    const bool character = S_ISCHR(info.st_mode);
    return {{}, DeviceInfo{character, character && ::isatty(handle) == 1}};
}

DosStatus PosixDosFiles::set_raw_mode(DosHandle handle) {
    // The host's devices pass every byte through as they are; nothing to switch.
    if (!open_files_.contains(handle) && printer_of(handle) == nullptr) {
        return DosStatus::failure(DosCode::invalid_handle);
    }
    return {};
}

DosResult<FileIdentity> PosixDosFiles::identity(DosHandle handle) {
    // A printer is no file on the host: nothing is the same file as it.
    if (printer_of(handle) != nullptr) return {DosStatus::failure(DosCode::access_denied)};
    struct stat info {};
    if (retry_interrupted(::fstat, handle, &info) != 0) {
        return {dos_status_of_errno(errno, HostCall::transfer)};
    }
    return {{}, identity_of(info)};
}

}  // namespace zentu::host
