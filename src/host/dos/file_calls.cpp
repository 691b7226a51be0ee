// The host file calls beneath the POSIX DOS file services, and host errors as DOS answers.

#include "host/dos/file_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/system/system_call.hpp"

namespace zentu::host {

DosStatus dos_status_of_errno(int error_number, HostCall call, bool disk) {
    switch (error_number) {
        case ENOENT:
            return DosStatus::failure(DosCode::file_not_found);
        case ENOTDIR:
        case ENAMETOOLONG:
            return DosStatus::failure(DosCode::path_not_found);
        case EACCES:
        case EPERM:
        case EISDIR:
            return DosStatus::failure(DosCode::access_denied);
        case EEXIST:
        case ENOTEMPTY:
            return DosStatus::failure(DosCode::file_exists);
        case EXDEV:
            return DosStatus::failure(DosCode::not_same_device);
        case EMFILE:
        case ENFILE:
            return DosStatus::failure(DosCode::no_free_handle);
        case ETXTBSY:
        case EBUSY:
            return DosStatus::failure(DosCode::access_denied, DosCode::sharing_violation);
        case ENOSPC:
        case EDQUOT:
            if (call == HostCall::create) {
                return DosStatus::failure(DosCode::access_denied, DosCode::no_directory_entry);
            }
            [[fallthrough]];
        case EFBIG:
            // Bytes that find no room, at the write or only when they reach the disk (fsync,
            // close): the disk is full, and a file-size limit counts as one.
            if (call == HostCall::write_out) return DosStatus::failure(DosCode::disk_full);
            break;
        case EROFS:
            // Opening on a read-only file system is refused like a read-only file, so that the
            // read-write open falls back to reading; changing anything there is write-protected.
            if (call == HostCall::open) return DosStatus::failure(DosCode::access_denied);
            return DosStatus::critical_failure({critical::write_protected, disk});
        case EIO:
            return DosStatus::critical_failure({critical::general_failure, disk});
        case ENOMEDIUM:
            return DosStatus::critical_failure({critical::not_ready, disk});
        case EMEDIUMTYPE:
            return DosStatus::critical_failure({critical::media_unknown, disk});
        case ENXIO:
        case ENODEV:
            return DosStatus::critical_failure({critical::unknown_unit, disk});
        default:
            break;
    }
    return DosStatus::failure(DosCode::general_failure);
}

namespace file_calls {

int open_retrying(const char* path, int flags, mode_t mode) {
    const int fd = retry_interrupted(::open, path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= first_printer_handle) {
        close_descriptor(fd);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

void sync_directory(const std::string& directory) {
    const int fd = open_retrying(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    retry_interrupted(::fsync, fd);
    close_descriptor(fd);
}

Permissions permissions_like(std::optional<DosHandle> model) {
    if (!model) return {};
    struct stat info {};
    if (retry_interrupted(::fstat, *model, &info) != 0) return {0600, S_IRUSR | S_IWUSR};
    if (!S_ISREG(info.st_mode)) return {};
    return {static_cast<mode_t>(info.st_mode & 0777), S_IRUSR | S_IWUSR};
}

DosStatus take_permissions_of(const std::string& file, const struct stat& replaced) {
    // Any access will do: the program's own files are always writable by their owner, though
    // not always readable.
    int fd = open_retrying(file.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES) {
        fd = open_retrying(file.c_str(), O_WRONLY | O_NOFOLLOW);
    }
    if (fd < 0) return dos_status_of_errno(errno, HostCall::name);
    DosStatus status;
    struct stat own {};
    if (retry_interrupted(::fstat, fd, &own) != 0) {
        status = dos_status_of_errno(errno, HostCall::name);
    } else {
        bool changed = false;
        if (::geteuid() == 0 && (own.st_uid != replaced.st_uid || own.st_gid != replaced.st_gid)) {
            // A file system that keeps no owners leaves the program's.
            changed = retry_interrupted(::fchown, fd, replaced.st_uid, replaced.st_gid) == 0;
        }
        const mode_t narrowed =
            (own.st_mode & replaced.st_mode & 0777) | (own.st_mode & (S_IRUSR | S_IWUSR));
        if (narrowed != (own.st_mode & 07777) || changed) {
            if (retry_interrupted(::fchmod, fd, narrowed) != 0 ||
                (retry_interrupted(::fsync, fd) != 0 && errno != EINVAL)) {
                status = dos_status_of_errno(errno, HostCall::name);
            }
        }
    }
    close_descriptor(fd);
    return status;
}

DosStatus rename_without_replacing(const std::string& from, const std::string& to) {
    if (retry_interrupted(::renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                          unsigned{RENAME_NOREPLACE}) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        if (errno == EEXIST) return DosStatus::failure(DosCode::access_denied);
        return dos_status_of_errno(errno, HostCall::name);
    }
    // A file system without the no-replace rename: a hard link never replaces either.
    if (retry_interrupted(::link, from.c_str(), to.c_str()) == 0) {
        if (retry_interrupted(::unlink, from.c_str()) != 0) {
            // The file must not keep both names: the new one goes again, and the rename fails.
            const int error_number = errno;
            retry_interrupted(::unlink, to.c_str());
            return dos_status_of_errno(error_number, HostCall::name);
        }
        return {};
    }
    if (errno == EEXIST) return DosStatus::failure(DosCode::access_denied);
    struct stat existing {};
    if (retry_interrupted(::lstat, to.c_str(), &existing) == 0) {
        return DosStatus::failure(DosCode::access_denied);
    }
    if (retry_interrupted(::rename, from.c_str(), to.c_str()) != 0) {
        return dos_status_of_errno(errno, HostCall::name);
    }
    return {};
}

std::optional<std::uint64_t> mount_of(const std::string& path) {
    struct statx info {};
    if (retry_interrupted(::statx, AT_FDCWD, path.c_str(), 0, STATX_MNT_ID | STATX_INO, &info) !=
        0) {
        return std::nullopt;
    }
    if ((info.stx_mask & STATX_MNT_ID) != 0) return info.stx_mnt_id;
    return (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
}

}  // namespace file_calls

}  // namespace zentu::host
