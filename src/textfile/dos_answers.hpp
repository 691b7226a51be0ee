#pragma once
/// The DOS answers of the file services as run-time errors, by call.

#include "errors/error_codes.hpp"
#include "host/dos/dos_files.hpp"

namespace zentu::textfile {

/// The file calls whose answers the tables map.
enum class FileCall {
    open_input,
    open_output,
    open_random,
    delete_search,
    delete_remove,
    rename,
};

/// What a DOS answer to a file call leads to.
struct Outcome {
    enum class Kind {
        error,            ///< raise `code`
        extended_check,   ///< "Permission denied" (70) for a sharing or lock
                          ///< violation, else "Path/File access error" (75)
        create,           ///< the file is missing: create it and open it again
        narrower_access,  ///< ask again for writing only, then for reading only
    };
    Kind kind = Kind::error;
    ErrorCode code = error::none;
};

/// The outcome of `answer` for `call`.
Outcome outcome_of(FileCall call, host::DosCode answer);

/// The error of a failed creation in an open of `call` (open_output or open_random).
ErrorCode creation_error(FileCall call, const host::DosStatus& status);

/// "Permission denied" (70) when the extended error names a sharing or lock violation, else
/// "Path/File access error" (75).
ErrorCode extended_check(const host::DosStatus& status);

/// The error of a critical condition: the critical-error table, first matching row.
ErrorCode critical_error(const host::CriticalCondition& condition, host::DosCode extended);

/// The error of a failure that is not critical, resolved through `outcome_of` for `call`; an
/// outcome that is a next step (create, narrower access) counts as its extended check.
ErrorCode error_of(FileCall call, const host::DosStatus& status);

/// A refused read, write or close: "Device I/O error" (57) on a character device, "Disk full"
/// (61) for no room on the disk, else the extended check.
ErrorCode transfer_error(const host::DosStatus& status, bool character_device);

}  // namespace zentu::textfile
