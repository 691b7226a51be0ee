// The DOS file services on a Linux file system.

#include "host/dos_files_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/dos_errno.hpp"
#include "host/dos_names.hpp"
#include "host/system_call.hpp"

namespace zentu::host {

namespace {

/// Where a DOS path leads on the host.
struct HostPath {
    DosStatus status;
    DosDevice device = DosDevice::none;
    std::string directory;  ///< the host directory that holds the last component
    std::string name;       ///< the last component as found (or as typed); empty: the directory
    std::size_t printer_port = 0;  ///< of a printer name: 0 for PRN and LPT1, 2 for LPT3

    std::string full() const;
};

std::string join(const std::string& directory, const std::string& name) {
    if (name.empty()) return directory;
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string HostPath::full() const {
    return join(directory, name);
}

/// The spelling of `name` in `directory`: the exact one when it exists, else the first entry
/// that equals it without regard to case, else `name` itself (a new file gets the typed name).
std::string find_spelling(const std::string& directory, const std::string& name) {
    struct stat info {};
    if (retry_interrupted(::lstat, join(directory, name).c_str(), &info) == 0 || errno != ENOENT) {
        return name;
    }
    DIR* listing = retry_interrupted(::opendir, directory.c_str());
    if (listing == nullptr) return name;
    std::string best;
    while (const dirent* entry = retry_interrupted(::readdir, listing)) {
        const std::string_view candidate = entry->d_name;
        if (same_name_ignoring_case(candidate, name) && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    ::closedir(listing);
    return best.empty() ? name : best;
}

/// Printer handles lie above every descriptor this process gets (the host hands out the lowest
/// free one, and one this high is turned back), so no file's handle is taken for a printer's.
constexpr DosHandle first_printer_handle = 0x7000'0000;

/// The port of a printer name: the digit of LPTn, and LPT1 for PRN.
std::size_t printer_port_of(std::string_view component) {
    const std::string_view base = component.substr(0, component.find('.'));
    const char digit = base.empty() ? '1' : base.back();
    return digit >= '1' && digit <= '3' ? static_cast<std::size_t>(digit - '1') : 0;
}

struct PrinterCondition {
    PrinterStatus status;
    std::uint8_t critical_code;
};

/// The critical condition of a character device that each printer failure stands for.
constexpr PrinterCondition printer_conditions[] = {
    {PrinterStatus::unavailable, critical::unknown_unit},
    {PrinterStatus::unit_unknown, critical::unknown_unit},
    {PrinterStatus::out_of_paper, critical::out_of_paper},
    {PrinterStatus::write_fault, critical::write_fault},
    {PrinterStatus::not_ready, critical::not_ready},
    {PrinterStatus::other_failure, critical::general_failure},
};

DosStatus printer_failure(PrinterStatus status) {
    for (const auto& row : printer_conditions) {
        if (row.status == status) return DosStatus::critical_failure({row.critical_code, false});
    }
    return DosStatus::critical_failure({critical::general_failure, false});
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return retry_interrupted(::stat, path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

HostPath resolve(const DosPath& path, const std::string& working_directory) {
    HostPath host;
    if (path.drive != 'C') {
        host.status = DosStatus::failure(DosCode::path_not_found);
        return host;
    }
    std::vector<std::string> components;
    for (const auto& component : path.components) {
        if (!component.empty()) components.push_back(component);
    }
    const bool names_directory = path.components.empty() || path.components.back().empty() ||
                                 components.empty() || components.back() == "..";
    std::string directory = path.from_root ? std::string("/") : working_directory;
    const std::size_t directories = names_directory ? components.size() : components.size() - 1;
    for (std::size_t i = 0; i < directories; ++i) {
        if (components[i] == "..") {
            directory = join(directory, "..");
            continue;
        }
        const std::string next =
            join(directory, find_spelling(directory, host_name_of(components[i])));
        if (!is_directory(next)) {
            host.status = DosStatus::failure(DosCode::path_not_found);
            return host;
        }
        directory = next;
    }
    host.directory = directory;
    if (!names_directory) {
        host.device = dos_device_of(components.back());
        if (host.device == DosDevice::printer) {
            host.printer_port = printer_port_of(components.back());
        }
        host.name = find_spelling(directory, host_name_of(components.back()));
    }
    return host;
}

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    const int fd = retry_interrupted(::open, path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= first_printer_handle) {
        close_descriptor(fd);
        errno = EMFILE;
        return -1;
    }
    return fd;
}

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

/// Makes a directory's entries durable; file systems that cannot sync a directory pass.
void sync_directory(const std::string& directory) {
    const int fd = open_retrying(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    retry_interrupted(::fsync, fd);
    close_descriptor(fd);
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

std::string placeholder_cp437(std::string_view host_name) {
    if (auto name = cp437_name_of(host_name)) return *name;
    std::string name;
    for (char c : host_name) name += static_cast<unsigned char>(c) < 128 ? c : '?';
    return name;
}

FileIdentity identity_of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

PosixDosFiles::PosixDosFiles(std::string working_directory, Printers printers)
    : working_directory_(
          working_directory.empty()
              ? std::string()
              : std::filesystem::absolute(working_directory).lexically_normal().string()),
      printers_(printers) {}

PosixDosFiles::~PosixDosFiles() {
    for (auto& [handle, file] : open_files_) {
        file.windows.reset();  // before the descriptor goes, as at a close
        close_descriptor(handle);
    }
}

std::string PosixDosFiles::working_directory() const {
    if (!working_directory_.empty()) return working_directory_;
    std::error_code failure;
    const auto current = std::filesystem::current_path(failure);
    return failure ? std::string("/") : current.string();
}

Printer* PosixDosFiles::printer_of(DosHandle handle) const {
    const auto found = printer_handles_.find(handle);
    return found == printer_handles_.end() ? nullptr : printers_[found->second];
}

DosResult<DosHandle> PosixDosFiles::open_printer(std::size_t port, DosAccess access) {
    const Printer* printer = printers_[port];
    if (printer == nullptr || !printer->configured()) {
        return {DosStatus::critical_failure({critical::unknown_unit, false})};
    }
    // A printer only takes bytes.
    if (access == DosAccess::read) return {DosStatus::failure(DosCode::access_denied)};
    // Nothing reaches the printer here: its target opens, and a command starts, at the first
    // byte written, so that an open that writes nothing starts no print job.
    DosHandle handle = first_printer_handle;
    while (printer_handles_.contains(handle)) ++handle;
    printer_handles_.emplace(handle, port);
    return {{}, handle};
}

DosResult<DosHandle> PosixDosFiles::open(const DosPath& path, DosAccess access) {
    const HostPath host = resolve(path, working_directory());
    if (!host.status.ok()) return {host.status};
    const int flags = access_flags(access);
    if (host.device == DosDevice::nul || host.device == DosDevice::con) {
        int fd = -1;
        // A process without a controlling terminal has a console that takes and gives nothing.
        if (host.device == DosDevice::con) fd = open_retrying("/dev/tty", flags);
        if (fd < 0) fd = open_retrying("/dev/null", flags);
        if (fd < 0) return {dos_status_of_errno(errno, HostCall::open, false)};
        open_files_[fd] = OpenFile{false, false, {}, false, nullptr};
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
        OpenFile{regular, false, host.directory, regular && access == DosAccess::read, nullptr};
    return {{}, fd};
}

DosResult<DosHandle> PosixDosFiles::create(const DosPath& path) {
    const HostPath host = resolve(path, working_directory());
    if (!host.status.ok()) return {host.status};
    if (host.device != DosDevice::none || host.name.empty()) {
        return {DosStatus::failure(DosCode::access_denied)};
    }
    const int fd =
        open_retrying(host.full().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
        if (errno == ENOENT) return {DosStatus::failure(DosCode::path_not_found)};
        return {dos_status_of_errno(errno, HostCall::create)};
    }
    // A new file has normal attributes: writable by its owner whatever the umask (which gives
    // the rest of its mode), so that the read-only rule never refuses the program's own files.
    // A file system that keeps no such mode refuses nothing for it either.
    struct stat made {};
    if (retry_interrupted(::fstat, fd, &made) == 0 && (made.st_mode & S_IWUSR) == 0) {
        static_cast<void>(retry_interrupted(::fchmod, fd, (made.st_mode & 07777) | S_IWUSR));
    }
    open_files_[fd] = OpenFile{true, false, host.directory, false, nullptr};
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
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
            return {dos_status_of_errno(errno, HostCall::transfer, file->second.disk), done};
        }
        if (written == 0) break;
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
    if (Printer* printer = printer_of(handle)) {
        // A printer tells no count: a failed send counts as nothing taken.
        const PrinterStatus status = printer->send(bytes);
        if (status != PrinterStatus::ok) return {printer_failure(status), 0};
        return {{}, bytes.size()};
    }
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
        if (count == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
        return {dos_status_of_errno(errno, HostCall::transfer, file->second.disk), done};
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
        return dos_status_of_errno(errno, HostCall::transfer, file->second.disk);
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
    // No mapping is made on the descriptor once it is closed.
    closing.windows.reset();
    DosStatus status;
    if (closing.disk && closing.written) {
        if (retry_interrupted(::fsync, handle) != 0 && errno != EINVAL) {
            status = dos_status_of_errno(errno, HostCall::transfer);
        }
        sync_directory(closing.directory);
    }
    if (close_descriptor(handle) != 0 && status.ok()) {
        status = dos_status_of_errno(errno, HostCall::transfer, closing.disk);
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

DosResult<FileAttributes> PosixDosFiles::attributes(const DosPath& path) {
    const HostPath host = resolve(path, working_directory());
    if (!host.status.ok()) return {host.status};
    if (host.device != DosDevice::none) return {{}, FileAttributes{}};
    struct stat info {};
    if (retry_interrupted(::stat, host.full().c_str(), &info) != 0) {
        return {dos_status_of_errno(errno, HostCall::name)};
    }
    return {{}, FileAttributes{(info.st_mode & S_IWUSR) == 0, S_ISDIR(info.st_mode)}};
}

DosResult<FileIdentity> PosixDosFiles::identity(const DosPath& path) {
    const HostPath host = resolve(path, working_directory());
    if (!host.status.ok()) return {host.status};
    if (host.device != DosDevice::none) return {DosStatus::failure(DosCode::file_not_found)};
    struct stat info {};
    if (retry_interrupted(::stat, host.full().c_str(), &info) != 0) {
        return {dos_status_of_errno(errno, HostCall::name)};
    }
    return {{}, identity_of(info)};
}

DosStatus PosixDosFiles::remove(const DosPath& path) {
    const HostPath host = resolve(path, working_directory());
    if (!host.status.ok()) return host.status;
    if (host.device != DosDevice::none || host.name.empty()) {
        return DosStatus::failure(DosCode::access_denied);
    }
    const std::string file = host.full();
    struct stat info {};
    if (retry_interrupted(::lstat, file.c_str(), &info) != 0) {
        return dos_status_of_errno(errno, HostCall::name);
    }
    if (S_ISLNK(info.st_mode)) {
        struct stat target {};
        if (retry_interrupted(::stat, file.c_str(), &target) == 0) info = target;
    }
    if (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0)) {
        return DosStatus::failure(DosCode::access_denied);
    }
    if (retry_interrupted(::unlink, file.c_str()) != 0) {
        return dos_status_of_errno(errno, HostCall::name);
    }
    return {};
}

namespace {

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
    } else if (struct stat info {};
               retry_interrupted(::lstat, ends.from.full().c_str(), &info) != 0) {
        ends.status = dos_status_of_errno(errno, HostCall::name);
    }
    return ends;
}

}  // namespace

DosStatus PosixDosFiles::rename(const DosPath& old_path, const DosPath& new_path) {
    const RenameEnds ends = rename_ends(old_path, new_path, working_directory());
    if (!ends.status.ok()) return ends.status;
    const std::string from = ends.from.full();
    const std::string to = ends.to.full();
    if (retry_interrupted(::renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                          unsigned{RENAME_NOREPLACE}) != 0) {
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
        } else if (errno == EEXIST) {
            return DosStatus::failure(DosCode::access_denied);
        } else {
            struct stat existing {};
            if (retry_interrupted(::lstat, to.c_str(), &existing) == 0)
                return DosStatus::failure(DosCode::access_denied);
            if (retry_interrupted(::rename, from.c_str(), to.c_str()) != 0) {
                return dos_status_of_errno(errno, HostCall::name);
            }
        }
    }
    ends.make_durable();
    return {};
}

DosStatus PosixDosFiles::replace(const DosPath& old_path, const DosPath& new_path) {
    const RenameEnds ends = rename_ends(old_path, new_path, working_directory());
    if (!ends.status.ok()) return ends.status;
    const std::string from = ends.from.full();
    const std::string to = ends.to.full();
    // The file that gives up its name is refused as its deletion would be: a directory, or a
    // read-only file (also behind a link, which is replaced itself, as a delete removes it).
    struct stat replaced {};
    if (retry_interrupted(::lstat, to.c_str(), &replaced) == 0) {
        if (S_ISLNK(replaced.st_mode)) {
            struct stat target {};
            if (retry_interrupted(::stat, to.c_str(), &target) == 0) replaced = target;
        }
        if (S_ISDIR(replaced.st_mode) ||
            (S_ISREG(replaced.st_mode) && (replaced.st_mode & S_IWUSR) == 0)) {
            return DosStatus::failure(DosCode::access_denied);
        }
    } else if (errno != ENOENT) {
        return dos_status_of_errno(errno, HostCall::name);
    }
    // One step: the name holds the old file until the new one has taken it.
    if (retry_interrupted(::rename, from.c_str(), to.c_str()) != 0) {
        return dos_status_of_errno(errno, HostCall::name);
    }
    ends.make_durable();
    return {};
}

DosResult<bool> PosixDosFiles::same_file_system(const DosPath& a, const DosPath& b) {
    if (a.drive != b.drive) return {{}, false};
    const std::string directory = working_directory();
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

DosResult<DirectoryEntry> PosixDosFiles::find_first(const DosPath& pattern, DosSearch& search) {
    search = DosSearch{};
    const HostPath host = resolve(pattern, working_directory());
    if (!host.status.ok()) return {host.status};
    if (host.device != DosDevice::none || host.name.empty()) {
        return {DosStatus::failure(DosCode::no_more_files)};
    }
    const std::string& typed = pattern.components.back();
    auto entry_for = [&](const std::string& host_name) -> std::optional<DirectoryEntry> {
        const std::string file = join(host.directory, host_name);
        struct stat info {};
        if (retry_interrupted(::stat, file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return std::nullopt;
        }
        const auto cp437 = cp437_name_of(host_name);
        if (!cp437) return std::nullopt;
        const auto form = eight_three_form(*cp437);
        if (!form) return std::nullopt;
        DirectoryEntry entry{*form, pattern, identity_of(info)};
        entry.path.components.back() = *cp437;
        return entry;
    };
    if (!has_wildcard(typed)) {
        if (auto entry = entry_for(host.name)) search.pending.push_back(*entry);
    } else if (const auto pattern_form = eight_three_form(typed)) {
        DIR* listing = retry_interrupted(::opendir, host.directory.c_str());
        if (listing == nullptr) return {dos_status_of_errno(errno, HostCall::name)};
        std::vector<std::string> names;
        while (const dirent* item = retry_interrupted(::readdir, listing)) {
            names.emplace_back(item->d_name);
        }
        ::closedir(listing);
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            if (name == "." || name == "..") continue;
            auto entry = entry_for(name);
            if (entry && matches_dos_pattern(*pattern_form, entry->dos_name)) {
                search.pending.push_back(std::move(*entry));
            }
        }
    }
    return find_next(search);
}

DosResult<DirectoryEntry> PosixDosFiles::find_next(DosSearch& search) {
    if (search.next >= search.pending.size()) return {DosStatus::failure(DosCode::no_more_files)};
    return {{}, search.pending[search.next++]};
}

DosResult<std::string> PosixDosFiles::current_directory(char drive) {
    if (drive != 'C') return {DosStatus::failure(DosCode::invalid_drive)};
    std::string dos;
    const std::string directory = working_directory();
    std::string_view rest = directory;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (!component.empty()) {
            dos += '\\';
            for (char c : placeholder_cp437(component)) {
                dos += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            }
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return {{}, dos.empty() ? std::string("\\") : dos};
}

}  // namespace zentu::host
