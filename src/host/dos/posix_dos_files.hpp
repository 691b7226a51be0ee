#pragma once
/// PosixDosFiles, the DOS file services on a Linux file system: drive C: is the host root, its
/// current directory the host working directory; PRN and LPT1 to LPT3 reach the printer ports.
/// Paths resolve by dos_paths; the host calls beneath are file_calls.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "host/dos/dos_files.hpp"
#include "host/printer/printer.hpp"

namespace zentu::host {

class PosixDosFiles final : public DosFiles {
public:
    /// LPT1 to LPT3; PRN is LPT1. A missing or unconfigured port is a unit DOS does not know.
    using Printers = std::array<Printer*, 3>;

    /// Relative names resolve against `working_directory`, or the process's current directory
    /// when it is empty (by the kernel, from the directory the process is in, never from a path
    /// that stands for it). The printers are not owned, and a handle's close leaves them open.
    explicit PosixDosFiles(std::string working_directory = {}, Printers printers = {});
    ~PosixDosFiles() override;
    PosixDosFiles(const PosixDosFiles&) = delete;
    PosixDosFiles& operator=(const PosixDosFiles&) = delete;

    DosResult<DosHandle> open(const DosPath& path, DosAccess access) override;
    DosResult<DosHandle> create(const DosPath& path,
                                std::optional<DosHandle> permissions_from = {}) override;
    DosResult<std::size_t> read(DosHandle handle, std::span<char> buffer) override;
    DosResult<std::optional<std::string_view>> read_lent(DosHandle handle,
                                                         std::size_t max_bytes) override;
    DosResult<std::size_t> write(DosHandle handle, std::string_view bytes) override;
    DosResult<std::size_t> write_gathered(DosHandle handle,
                                          std::span<const std::string_view> pieces) override;
    DosStatus truncate(DosHandle handle) override;
    DosResult<std::int64_t> seek(DosHandle handle, std::int64_t offset, SeekFrom from) override;
    DosStatus close(DosHandle handle) override;
    DosResult<DeviceInfo> device_info(DosHandle handle) override;
    DosStatus set_raw_mode(DosHandle handle) override;
    DosResult<FileIdentity> identity(DosHandle handle) override;

    DosResult<FileAttributes> attributes(const DosPath& path) override;
    DosResult<FileIdentity> identity(const DosPath& path) override;
    DosStatus remove(const DosPath& path) override;
    DosStatus rename(const DosPath& old_path, const DosPath& new_path) override;
    DosStatus replace(const DosPath& old_path, const DosPath& new_path) override;
    DosResult<bool> same_file_system(const DosPath& a, const DosPath& b) override;
    DosResult<DirectoryEntry> find_first(const DosPath& pattern, DosSearch& search) override;
    DosResult<DirectoryEntry> find_next(DosSearch& search) override;
    DosResult<std::string> current_directory(char drive) override;

private:
    /// The buffer a reading file's loans are read into, used again for each loan.
    class LoanBuffer {
    public:
        /// Room for at least `size` bytes, keeping none of the bytes before when it grows; nullptr
        /// when there is no memory for it.
        char* room(std::size_t size);

    private:
        struct Free {
            void operator()(char* bytes) const;
        };
        std::unique_ptr<char, Free> bytes_;
        std::size_t size_ = 0;
    };

    struct OpenFile {
        bool disk = true;       ///< a regular file, not a character device
        bool written = false;   ///< bytes written or the length changed: made durable at close
        std::string directory;  ///< the host directory that holds it
        bool lends = false;     ///< opened for reading only, so that read_lent may lend its bytes
        LoanBuffer loans;       ///< the bytes lent last
    };

    /// The host directory that relative names start from: the one given, else "." (the
    /// process's current directory, as the kernel holds it).
    std::string relative_base() const;
    DosResult<DosHandle> open_printer(std::size_t port, DosAccess access);
    static DosResult<std::size_t> write_printer(Printer& printer, std::string_view bytes);
    Printer* printer_of(DosHandle handle) const;

    std::string working_directory_;
    Printers printers_;
    std::unordered_map<DosHandle, OpenFile> open_files_;
    /// The printer handles, which lie above every host descriptor, and the port each stands for.
    std::unordered_map<DosHandle, std::size_t> printer_handles_;
};

}  // namespace zentu::host
