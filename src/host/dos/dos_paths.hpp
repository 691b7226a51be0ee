#pragma once
/// Private to the POSIX DOS file services: where a DOS path leads on the host. Drive C: is the
/// host root; each directory component is found by its exact spelling first, then without regard
/// to case; a last component may name a device.

#include <cstddef>
#include <string>

#include "host/dos/dos_files.hpp"
#include "host/dos/dos_names.hpp"

namespace zentu::host::dos_paths {

/// Where a DOS path leads on the host.
struct HostPath {
    DosStatus status;
    DosDevice device = DosDevice::none;
    std::string directory;  ///< the host directory that holds the last component
    std::string name;       ///< the last component as found (or as typed); empty: the directory
    std::size_t printer_port = 0;  ///< of a printer name: 0 for PRN and LPT1, 2 for LPT3

    std::string full() const;
};

/// `directory` and `name` with one slash between them; the directory itself when `name` is empty.
std::string join(const std::string& directory, const std::string& name);

/// The spelling of `name` in `directory`: the exact one when it exists, else the first entry
/// that equals it without regard to case, else `name` itself (a new file gets the typed name).
std::string find_spelling(const std::string& directory, const std::string& name);

/// The host directory and name of `path`, relative ones from `relative_base` (a directory, or
/// "." for the process's own); path_not_found for another drive or a directory on the way that
/// is not there.
HostPath resolve(const DosPath& path, const std::string& relative_base);

/// An absolute host directory as a DOS current directory: "\" or "\DIR\SUB", code page 437
/// (a character without a byte there as '?'), upper case.
std::string dos_directory_of(const std::string& working_directory);

}  // namespace zentu::host::dos_paths
