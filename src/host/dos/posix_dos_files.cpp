// PosixDosFiles: the DOS file services on a Linux file system.

#include "host/dos/posix_dos_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/dos/dos_names.hpp"
#include "host/dos/dos_paths.hpp"
#include "host/dos/file_calls.hpp"
#include "host/dos/printer_condition.hpp"
#include "host/system/system_call.hpp"

namespace zentu::host {

using dos_paths::HostPath;
using dos_paths::resolve;
using file_calls::identity_of;
using file_calls::mount_of;
using file_calls::open_retrying;
using file_calls::Permissions;
using file_calls::permissions_like;
using file_calls::rename_without_replacing;
using file_calls::sync_directory;
using file_calls::take_permissions_of;

// The state, and the printers: their handles and their bytes.

PosixDosFiles::PosixDosFiles(std::string working_directory, Printers printers)
    : working_directory_(
          working_directory.empty()
              ? std::string()
              : std::filesystem::absolute(working_directory).lexically_normal().string()),
      printers_(printers) {}

PosixDosFiles::~PosixDosFiles() {
    for (const auto& open_file : open_files_) close_descriptor(open_file.first);
}

std::string PosixDosFiles::relative_base() const {
    return working_directory_.empty() ? std::string(".") : working_directory_;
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
    DosHandle handle = file_calls::first_printer_handle;
    while (printer_handles_.contains(handle)) ++handle;
    printer_handles_.emplace(handle, port);
    return {{}, handle};
}

DosResult<std::size_t> PosixDosFiles::write_printer(Printer& printer, std::string_view bytes) {
    // A printer tells no count: a failed send counts as nothing taken.
    const PrinterStatus status = printer.send(bytes);
    if (status != PrinterStatus::ok)
        return {DosStatus::critical_failure(printer_condition(status)), 0};
    return {{}, bytes.size()};
}

// The services on handles: open, create, read, write (gathered too), truncate, seek, close and
// what a handle stands for.

namespace {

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

}  // namespace

DosResult<DosHandle> PosixDosFiles::open(const DosPath& path, DosAccess access) {
    const HostPath host = resolve(path, relative_base());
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
    const HostPath host = resolve(path, relative_base());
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
        sync_directory(closing.directory);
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

// Loans: the bytes of a file opened for reading, read into one buffer per handle and lent from
// there, so that the caller needs no copy of its own.

namespace {

/// The buffer's alignment: the host copies a file's bytes fastest into whole pages.
constexpr std::size_t loan_alignment = 4096;
/// The largest loan, whatever is asked, so that the buffer stays a buffer.
constexpr std::size_t most_lent_bytes = 16 * 1024 * 1024;

}  // namespace

void PosixDosFiles::LoanBuffer::Free::operator()(char* bytes) const {
    std::free(bytes);
}

char* PosixDosFiles::LoanBuffer::room(std::size_t size) {
    if (size <= size_) return bytes_.get();
    const std::size_t rounded = (size + loan_alignment - 1) / loan_alignment * loan_alignment;
    bytes_.reset(static_cast<char*>(std::aligned_alloc(loan_alignment, rounded)));
    size_ = bytes_ ? rounded : 0;
    return bytes_.get();
}

DosResult<std::optional<std::string_view>> PosixDosFiles::read_lent(DosHandle handle,
                                                                    std::size_t max_bytes) {
    const auto found = open_files_.find(handle);
    if (found == open_files_.end()) return {DosStatus::failure(DosCode::invalid_handle)};
    OpenFile& file = found->second;
    if (!file.lends || max_bytes == 0) return {};
    const std::size_t size = std::min(max_bytes, most_lent_bytes);
    // Without memory for the buffer the caller reads into its own.
    char* const room = file.loans.room(size);
    if (room == nullptr) return {};
    // The bytes lent last are overwritten only here, at the next loan. A file cut by another
    // process meanwhile simply has fewer bytes left to read.
    const ssize_t count = retry_interrupted(::read, handle, room, size);
    if (count < 0) return {dos_status_of_errno(errno, HostCall::transfer)};
    // At the end, read() tells.
    if (count == 0) return {};
    return {{}, std::string_view(room, static_cast<std::size_t>(count))};
}

// The services on whole files by name: attributes, identity, delete, rename, replace, whether two
// names share a file system, and the current directory.

namespace {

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

// Directory searches: the regular files whose eight-plus-three names match a pattern, in the
// order of their host names.

namespace {

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

DosResult<DirectoryEntry> PosixDosFiles::find_first(const DosPath& pattern, DosSearch& search) {
    search = DosSearch{};
    const HostPath host = resolve(pattern, relative_base());
    if (!host.status.ok()) return {host.status};
    if (host.device != DosDevice::none || host.name.empty()) {
        return {DosStatus::failure(DosCode::no_more_files)};
    }
    const std::string& typed = pattern.components.back();
    auto entry_for = [&](const std::string& host_name) -> std::optional<DirectoryEntry> {
        const std::string file = dos_paths::join(host.directory, host_name);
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

}  // namespace zentu::host
