/*
 * Checks the translation of host error numbers into DOS answers. Each row gives an errno and the
 * kind of call that met it, and expects the plain code, the extended code and, for some, a
 * critical error. The call is part of the key because the same errno can mean different things to
 * DOS.
 */
#include "host/dos/file_calls.hpp"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace zentu::host {
namespace {

TEST(DosErrno, HostErrorsBecomeDosAnswers) {
    struct Row {
        int error_number;
        HostCall call;
        DosCode code;
        DosCode extended;
        std::optional<std::uint8_t> critical_code;
    };
    // ENOSPC shows the effect of the call: creating answers access denied with no directory entry
    // as the extended code, writing out answers disk full, and a transfer is a general failure.
    // EROFS likewise raises a critical error on create but not on open.
    const std::vector<Row> rows = {
        {ENOENT, HostCall::open, DosCode::file_not_found, DosCode::file_not_found, {}},
        {ENOTDIR, HostCall::open, DosCode::path_not_found, DosCode::path_not_found, {}},
        {EACCES, HostCall::open, DosCode::access_denied, DosCode::access_denied, {}},
        {EISDIR, HostCall::open, DosCode::access_denied, DosCode::access_denied, {}},
        {EROFS, HostCall::open, DosCode::access_denied, DosCode::access_denied, {}},
        {EROFS, HostCall::create, DosCode::general_failure, DosCode::general_failure,
         critical::write_protected},
        {EXDEV, HostCall::name, DosCode::not_same_device, DosCode::not_same_device, {}},
        {EMFILE, HostCall::open, DosCode::no_free_handle, DosCode::no_free_handle, {}},
        {EBUSY, HostCall::open, DosCode::access_denied, DosCode::sharing_violation, {}},
        {ETXTBSY, HostCall::open, DosCode::access_denied, DosCode::sharing_violation, {}},
        {ENOSPC, HostCall::create, DosCode::access_denied, DosCode::no_directory_entry, {}},
        {ENOSPC, HostCall::write_out, DosCode::disk_full, DosCode::disk_full, {}},
        {EDQUOT, HostCall::write_out, DosCode::disk_full, DosCode::disk_full, {}},
        {EFBIG, HostCall::write_out, DosCode::disk_full, DosCode::disk_full, {}},
        {ENOSPC, HostCall::transfer, DosCode::general_failure, DosCode::general_failure, {}},
        {EIO, HostCall::transfer, DosCode::general_failure, DosCode::general_failure,
         critical::general_failure},
        {ENOMEDIUM, HostCall::open, DosCode::general_failure, DosCode::general_failure,
         critical::not_ready},
        {EMEDIUMTYPE, HostCall::open, DosCode::general_failure, DosCode::general_failure,
         critical::media_unknown},
    };
    for (const auto& row : rows) {
        const DosStatus status = dos_status_of_errno(row.error_number, row.call);
        EXPECT_EQ(status.code, row.code) << row.error_number;
        EXPECT_EQ(status.extended, row.extended) << row.error_number;
        // Presence is compared first, so a critical error that is missing or unexpected fails here
        // even though the block below is then skipped.
        EXPECT_EQ(status.critical.has_value(), row.critical_code.has_value()) << row.error_number;
        // The check above does not stop the test, so both values must be present before they are
        // read.
        if (status.critical && row.critical_code) {
            EXPECT_EQ(status.critical->code, *row.critical_code);
            EXPECT_TRUE(status.critical->disk);
        }
    }
}

}  // namespace
}  // namespace zentu::host
