// The DOS file services on a Linux file system.

#include "host/dos/dos_files_posix.hpp"

#include <filesystem>

#include "host/dos/dos_descriptors.hpp"
#include "host/dos/printer_condition.hpp"
#include "host/system/system_call.hpp"

namespace zentu::host {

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
    DosHandle handle = dos_descriptors::first_printer_handle;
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

}  // namespace zentu::host
