// Host errors (errno) as the DOS answers of the file services.

#include "host/dos/dos_errno.hpp"

#include <cerrno>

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

}  // namespace zentu::host
