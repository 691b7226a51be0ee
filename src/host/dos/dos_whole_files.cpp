// The DOS file services on whole files: attributes, identity, delete, rename and replace.

#include "host/dos/dos_files_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "host/dos/dos_descriptors.hpp"
#include "host/dos/dos_errno.hpp"
#include "host/dos/dos_names.hpp"
#include "host/dos/dos_paths.hpp"
#include "host/system/system_call.hpp"

// The services on whole files by name: attributes, identity, delete, rename, replace, whether two
// names share a file system, and the current directory.

namespace zentu::host {

namespace {

using dos_descriptors::identity_of;
using dos_descriptors::sync_directory;
using dos_paths::HostPath;
using dos_paths::resolve;

/// What the file `file`, which lstat found as `info`, is judged by when it gives up its name: the
/// file itself, or the target of a link (the link is what goes).
struct stat judged_by(const std::string& file, const struct stat& info) {
    struct stat target {};
    if (S_ISLNK(info.st_mode) && retry_interrupted(::stat, file.c_str(), &target) == 0) {
        return target;
    }
    return info;
}

/// Whether a file judged as `info` refuses to be deleted: a directory, or a read-only file.
bool refuses_deletion(const struct stat& info) {
    return S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0);
}

/// Gives the file `file` no permission that `replaced` does not grant (the owner's reading and
/// writing stay, as on every file the program makes) and, as root, the owner and group of
/// `replaced`; durable before the file takes the name. Another user cannot give a file away:
/// the owner stays then.
DosStatus take_permissions_of(const std::string& file, const struct stat& replaced) {
    // Any access will do: the program's own files are always writable by their owner, though
    // not always readable.
    int fd = dos_descriptors::open_retrying(file.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES) {
        fd = dos_descriptors::open_retrying(file.c_str(), O_WRONLY | O_NOFOLLOW);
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

std::optional<std::uint64_t> mount_of(const std::string& path) {
    struct statx info {};
    if (retry_interrupted(::statx, AT_FDCWD, path.c_str(), 0, STATX_MNT_ID | STATX_INO, &info) !=
        0) {
        return std::nullopt;
    }
    if ((info.stx_mask & STATX_MNT_ID) != 0) return info.stx_mnt_id;
    return (std::uint64_t{info.stx_dev_major} << 32) | info.stx_dev_minor;
}

/// Both names of a rename on the host, or the answer that refuses it before anything is asked
/// to move: another drive, a name that leads nowhere, a device, no old file.
struct RenameEnds {
    DosStatus status;
    HostPath from;
    HostPath to;

    /// The directory entries of both names made durable, once the file has moved.
    void make_durable() const {
        sync_directory(to.directory);
        if (from.directory != to.directory) sync_directory(from.directory);
    }
};

/// Renames `from` to `to` unless `to` exists (access denied then).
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

RenameEnds rename_ends(const DosPath& old_path, const DosPath& new_path,
                       const std::string& directory) {
    RenameEnds ends;
    if (old_path.drive != new_path.drive) {
        ends.status = DosStatus::failure(DosCode::not_same_device);
        return ends;
    }
    ends.from = resolve(old_path, directory);
    ends.to = resolve(new_path, directory);
    if (!ends.from.status.ok()) {
        ends.status = ends.from.status;
    } else if (!ends.to.status.ok()) {
        ends.status = ends.to.status;
    } else if (ends.from.device != DosDevice::none || ends.to.device != DosDevice::none ||
               ends.from.name.empty() || ends.to.name.empty()) {
        ends.status = DosStatus::failure(DosCode::access_denied);
    } else if (struct stat info{};
               retry_interrupted(::lstat, ends.from.full().c_str(), &info) != 0) {
        ends.status = dos_status_of_errno(errno, HostCall::name);
    }
    return ends;
}

}  // namespace

DosResult<FileAttributes> PosixDosFiles::attributes(const DosPath& path) {
    const HostPath host = resolve(path, relative_base());
    if (!host.status.ok()) return {host.status};
    if (host.device != DosDevice::none) return {{}, FileAttributes{}};
    struct stat info {};
    if (retry_interrupted(::stat, host.full().c_str(), &info) != 0) {
        return {dos_status_of_errno(errno, HostCall::name)};
    }
    return {{}, FileAttributes{(info.st_mode & S_IWUSR) == 0, S_ISDIR(info.st_mode)}};
}

DosResult<FileIdentity> PosixDosFiles::identity(const DosPath& path) {
    const HostPath host = resolve(path, relative_base());
    if (!host.status.ok()) return {host.status};
    if (host.device != DosDevice::none) return {DosStatus::failure(DosCode::file_not_found)};
    struct stat info {};
    if (retry_interrupted(::stat, host.full().c_str(), &info) != 0) {
        return {dos_status_of_errno(errno, HostCall::name)};
    }
    return {{}, identity_of(info)};
}

DosStatus PosixDosFiles::remove(const DosPath& path) {
    const HostPath host = resolve(path, relative_base());
    if (!host.status.ok()) return host.status;
    if (host.device != DosDevice::none || host.name.empty()) {
        return DosStatus::failure(DosCode::access_denied);
    }
    const std::string file = host.full();
    struct stat info {};
    if (retry_interrupted(::lstat, file.c_str(), &info) != 0) {
        return dos_status_of_errno(errno, HostCall::name);
    }
    if (refuses_deletion(judged_by(file, info))) return DosStatus::failure(DosCode::access_denied);
    if (retry_interrupted(::unlink, file.c_str()) != 0) {
        return dos_status_of_errno(errno, HostCall::name);
    }
    return {};
}

DosStatus PosixDosFiles::rename(const DosPath& old_path, const DosPath& new_path) {
    const RenameEnds ends = rename_ends(old_path, new_path, relative_base());
    if (!ends.status.ok()) return ends.status;
    const DosStatus renamed = rename_without_replacing(ends.from.full(), ends.to.full());
    if (!renamed.ok()) return renamed;
    ends.make_durable();
    return {};
}

DosStatus PosixDosFiles::replace(const DosPath& old_path, const DosPath& new_path) {
    const RenameEnds ends = rename_ends(old_path, new_path, relative_base());
    if (!ends.status.ok()) return ends.status;
    const std::string from = ends.from.full();
    const std::string to = ends.to.full();
    // The file that gives up its name is refused as its deletion would be: a directory, or a
    // read-only file (also behind a link, which is replaced itself, as a delete removes it).
    struct stat found {};
    if (retry_interrupted(::lstat, to.c_str(), &found) == 0) {
        const struct stat replaced = judged_by(to, found);
        if (refuses_deletion(replaced)) return DosStatus::failure(DosCode::access_denied);
        // The name grants no more than it did: the old file takes the replaced one's limits.
        if (S_ISREG(replaced.st_mode)) {
            const DosStatus narrowed = take_permissions_of(from, replaced);
            if (!narrowed.ok()) return narrowed;
        }
    } else if (errno != ENOENT) {
        return dos_status_of_errno(errno, HostCall::name);
    }
    // One step: the name holds the old file until the new one has taken it.
    if (retry_interrupted(::rename, from.c_str(), to.c_str()) != 0) {
        return dos_status_of_errno(errno, HostCall::name);
    }
    // The name as typed, where the replaced file spelt it otherwise (OUT.TXT over out.txt): a
    // second rename within the directory, so that the text always has a name. The file is in
    // place under the DOS name already, so a refusal here leaves it under the old spelling.
    const std::string typed = host_name_of(new_path.components.back());
    if (ends.to.name != typed) {
        static_cast<void>(rename_without_replacing(to, dos_paths::join(ends.to.directory, typed)));
    }
    ends.make_durable();
    return {};
}

DosResult<bool> PosixDosFiles::same_file_system(const DosPath& a, const DosPath& b) {
    if (a.drive != b.drive) return {{}, false};
    const std::string directory = relative_base();
    const HostPath first = resolve(a, directory);
    const HostPath second = resolve(b, directory);
    // A path that leads nowhere is left for the rename itself to answer.
    if (!first.status.ok() || !second.status.ok()) return {{}, true};
    auto mount = [](const HostPath& host) {
        if (auto own = mount_of(host.full())) return own;
        return mount_of(host.directory);
    };
    const auto first_mount = mount(first);
    const auto second_mount = mount(second);
    if (!first_mount || !second_mount) return {{}, true};
    return {{}, *first_mount == *second_mount};
}

DosResult<std::string> PosixDosFiles::current_directory(char drive) {
    if (drive != 'C') return {DosStatus::failure(DosCode::invalid_drive)};
    if (!working_directory_.empty()) return {{}, dos_paths::dos_directory_of(working_directory_)};
    // A directory that the host cannot name (deleted, or outside the root the process sees)
    // leaves the drive without a current directory: no name is built from a guess at it.
    char* const current = retry_interrupted(::getcwd, nullptr, std::size_t{0});
    if (current == nullptr) return {DosStatus::failure(DosCode::invalid_drive)};
    const std::string path(current);
    std::free(current);
    if (path.empty() || path.front() != '/') return {DosStatus::failure(DosCode::invalid_drive)};
    // Named but not readable and searchable (its mode taken away): no directory to work in.
    if (retry_interrupted(::access, ".", R_OK | X_OK) != 0)
        return {DosStatus::failure(DosCode::invalid_drive)};
    return {{}, dos_paths::dos_directory_of(path)};
}

}  // namespace zentu::host
