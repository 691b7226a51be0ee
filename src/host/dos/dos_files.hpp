#pragma once
/// DOS file services as the text files see them: handles, paths from typed components, and
/// answers in DOS error codes and critical conditions, never errno.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentu::host {

/// DOS error codes, as a function answers them or as the extended error information names them.
enum class DosCode : std::uint16_t {
    none = 0,
    file_not_found = 2,
    path_not_found = 3,
    no_free_handle = 4,
    access_denied = 5,
    invalid_handle = 6,
    invalid_drive = 15,
    not_same_device = 17,
    no_more_files = 18,
    general_failure = 31,
    sharing_violation = 32,
    lock_violation = 33,
    disk_full = 39,  ///< no room on the disk for bytes written (a full disk, a quota, a size limit)
    file_exists = 80,
    no_directory_entry = 82,
};

/// The codes that DOS hands its critical-error handler.
namespace critical {
inline constexpr std::uint8_t write_protected = 0;
inline constexpr std::uint8_t unknown_unit = 1;
inline constexpr std::uint8_t not_ready = 2;
inline constexpr std::uint8_t media_unknown = 7;
inline constexpr std::uint8_t out_of_paper = 9;
inline constexpr std::uint8_t write_fault = 10;
inline constexpr std::uint8_t general_failure = 12;
}  // namespace critical

/// A failure that DOS would have sent to the critical-error handler instead of answering.
struct CriticalCondition {
    std::uint8_t code = critical::general_failure;
    bool disk = true;  ///< a disk failure; false for a character device

    friend bool operator==(const CriticalCondition&, const CriticalCondition&) = default;
};

/// How a DOS call ended: success, an error code (with its extended error), or a critical condition.
struct DosStatus {
    DosCode code = DosCode::none;
    DosCode extended = DosCode::none;  ///< what the extended error information would name
    std::optional<CriticalCondition> critical;

    bool ok() const { return code == DosCode::none && !critical; }
    static DosStatus failure(DosCode answer, DosCode extended_answer = DosCode::none) {
        return {answer, extended_answer == DosCode::none ? answer : extended_answer, {}};
    }
    static DosStatus critical_failure(CriticalCondition condition) {
        return {DosCode::general_failure, DosCode::general_failure, condition};
    }
};

template <typename T>
struct DosResult {
    DosStatus status;
    T value{};
    bool ok() const { return status.ok(); }
};

using DosHandle = int;

enum class DosAccess { read, write, read_write };

/// A file's path: its drive and the components as typed (code page 437 bytes, case kept, not cut
/// to eight plus three), from the root or from the drive's current directory. A relative path may
/// start with ".." components that climb out of the current directory; no other component is "."
/// or "..".
struct DosPath {
    char drive = 'C';
    bool from_root = false;
    std::vector<std::string> components;
};

/// One file to the host: the same device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct DeviceInfo {
    bool character_device = false;
    bool console = false;
};

struct FileAttributes {
    bool read_only = false;
    bool directory = false;
};

/// A directory entry found by a search: its eight-plus-three name (code page 437, upper case),
/// the path that reaches it on the host, and its identity.
struct DirectoryEntry {
    std::string dos_name;
    DosPath path;
    FileIdentity identity;
};

/// The state of one directory search, from find_first to the last find_next.
struct DosSearch {
    std::vector<DirectoryEntry> pending;
    std::size_t next = 0;
};

/// All the DOS file services: handles and their bytes, what a handle or a name stands for, the
/// current directory, directory searches and changes of names.
class DosFiles {
public:
    virtual ~DosFiles() = default;

    // Handles: opening and making files, their bytes, their position and their close.
    /// Opens an existing file (or a device name) in compatibility mode.
    virtual DosResult<DosHandle> open(const DosPath& path, DosAccess access) = 0;
    /// Creates a new file of length 0 with normal attributes, opened for writing; never replaces
    /// or follows an existing name (file_exists when the name is taken, also by a link). With
    /// `permissions_from`, an open file, the new one grants nobody more than that file does.
    virtual DosResult<DosHandle> create(const DosPath& path,
                                        std::optional<DosHandle> permissions_from = {}) = 0;
    /// Reads up to `buffer.size()` bytes; 0 at the end.
    virtual DosResult<std::size_t> read(DosHandle handle, std::span<char> buffer) = 0;
    /// Lends the next bytes of a file, up to `max_bytes`, from a buffer the host keeps for the
    /// handle, and moves the position past them. They stay readable and unchanged until the next
    /// read_lent on the handle or its close. No loan at all (nullopt) when the handle cannot
    /// lend, or not now (at the end, say): read it then.
    virtual DosResult<std::optional<std::string_view>> read_lent(DosHandle handle,
                                                                 std::size_t max_bytes) = 0;
    /// Writes the bytes. No room for them (a full disk, a quota, a file-size limit) is the
    /// "Disk full" (39) answer; every failure still tells how many bytes went out before it.
    virtual DosResult<std::size_t> write(DosHandle handle, std::string_view bytes) = 0;
    /// Writes the pieces one after the other, as write does one piece: the count covers them
    /// all.
    virtual DosResult<std::size_t> write_gathered(DosHandle handle,
                                                  std::span<const std::string_view> pieces) {
        std::size_t done = 0;
        for (const std::string_view piece : pieces) {
            const auto written = write(handle, piece);
            done += written.value;
            if (!written.ok() || written.value < piece.size()) return {written.status, done};
        }
        return {{}, done};
    }
    /// Cuts the file at its current position.
    virtual DosStatus truncate(DosHandle handle) = 0;
    enum class SeekFrom { start, current, end };
    /// Moves the position; the result is the new offset from the start.
    virtual DosResult<std::int64_t> seek(DosHandle handle, std::int64_t offset, SeekFrom from) = 0;
    /// Closes the handle; a disk file that was written to is made durable first.
    virtual DosStatus close(DosHandle handle) = 0;
    virtual DosResult<FileIdentity> identity(DosHandle handle) = 0;

    // What a handle stands for, a disk file or a character device, and the device's raw mode.
    virtual DosResult<DeviceInfo> device_info(DosHandle handle) = 0;
    /// Switches a character device to raw mode (all bytes pass).
    virtual DosStatus set_raw_mode(DosHandle handle) = 0;

    // What a name leads to, and the current directory that relative names start from.
    virtual DosResult<FileAttributes> attributes(const DosPath& path) = 0;
    /// The identity of the file a path leads to; file_not_found when there is none.
    virtual DosResult<FileIdentity> identity(const DosPath& path) = 0;
    /// The current directory of a drive in DOS form: "\" or "\DIR\SUB", code page 437, upper
    /// case; invalid_drive for a drive that does not exist or whose current directory the host
    /// cannot tell.
    virtual DosResult<std::string> current_directory(char drive) = 0;

    // Directory searches by pattern.
    /// The first regular file that matches the last component of `pattern` (wildcards allowed);
    /// no_more_files when none does.
    virtual DosResult<DirectoryEntry> find_first(const DosPath& pattern, DosSearch& search) = 0;
    virtual DosResult<DirectoryEntry> find_next(DosSearch& search) = 0;

    // Changes of names: delete, rename, and a rename that replaces.
    /// Deletes a file; read-only files and devices are refused (access denied).
    virtual DosStatus remove(const DosPath& path) = 0;
    /// Renames within one file system; never replaces (access denied when the new name exists).
    virtual DosStatus rename(const DosPath& old_path, const DosPath& new_path) = 0;
    /// Gives the old file the new name in one step that replaces the file of that name, if
    /// any, so that the name leads at every instant to the one file or the other; made durable
    /// before it returns. The file replaced is refused as remove refuses it (access denied: a
    /// read-only file, a directory, a device); the old file as rename refuses it; another file
    /// system answers not_same_device. The old file takes no permission the replaced one did not
    /// grant, and ends under the new name as typed.
    virtual DosStatus replace(const DosPath& old_path, const DosPath& new_path) = 0;
    /// Whether both paths (or the directories that would hold them) lie on one mounted file
    /// system, so that a rename between them can succeed.
    virtual DosResult<bool> same_file_system(const DosPath& a, const DosPath& b) = 0;
};

}  // namespace zentu::host
