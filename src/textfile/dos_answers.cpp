// The tables of DOS answers and critical conditions as run-time errors.

#include "textfile/dos_answers.hpp"

#include <array>
#include <optional>

namespace zentu::textfile {

namespace {

using host::DosCode;
using Kind = Outcome::Kind;

// Translates the status of a file call into a run-time error through three constant tables: one by
// answer and call, one for failed creations and one for critical conditions. A critical condition
// is looked at before the plain answer, because it has its own table. The answer table may also
// name a next step instead of an error; outcome_of hands that step to its caller, while error_of
// turns it into an error.
constexpr Outcome raise(ErrorCode code) {
    return {Kind::error, code};
}
// These three outcomes carry error::none, so the code of an Outcome means something only when its
// kind is error.
constexpr Outcome extended{Kind::extended_check, error::none};
constexpr Outcome create{Kind::create, error::none};
constexpr Outcome narrower{Kind::narrower_access, error::none};

/// One platform answer and what it means for each call; `other` stands for every answer that no
/// other row names.
struct AnswerRow {
    std::optional<DosCode> answer;
    Outcome open_input, open_output, open_random, delete_search, delete_remove, rename;
};

// clang-format off
constexpr std::array<AnswerRow, 5> answer_rows{{
    //  answer                      open mode 1                   mode 2                         mode 4                         delete: search               deletion                         rename
    {DosCode::file_not_found,  raise(error::file_not_found), create,                        create,                        raise(error::file_not_found), raise(error::file_not_found),       raise(error::file_not_found)},
    {DosCode::path_not_found,  raise(error::path_not_found), raise(error::path_not_found),  raise(error::path_not_found),  raise(error::file_not_found), raise(error::file_not_found),       raise(error::path_not_found)},
    {DosCode::access_denied,   extended,                     extended,                      narrower,                      raise(error::file_not_found), raise(error::path_file_access_error), raise(error::file_already_exists)},
    {DosCode::not_same_device, raise(error::file_not_found), raise(error::too_many_files),  raise(error::path_file_access_error), raise(error::file_not_found), raise(error::file_not_found), raise(error::rename_across_disks)},
    {std::nullopt,             raise(error::file_not_found), raise(error::too_many_files),  raise(error::path_file_access_error), raise(error::file_not_found), raise(error::file_not_found), raise(error::illegal_function_call)},
}};
// clang-format on

/// A creation that failed, by how it failed.
enum class CreationFailure { no_directory_room, refused_for_access, other };

// The two open modes differ only in the last row: there mode 2 gives too_many_files and mode 4
// gives path_file_access_error.
struct CreationRow {
    CreationFailure failure;
    ErrorCode open_output;
    ErrorCode open_random;
};

constexpr std::array<CreationRow, 3> creation_rows{{
    {CreationFailure::no_directory_room, error::too_many_files, error::too_many_files},
    {CreationFailure::refused_for_access, error::path_file_access_error,
     error::path_file_access_error},
    {CreationFailure::other, error::too_many_files, error::path_file_access_error},
}};

/// A row of the critical-error table; an empty code matches every code.
struct CriticalRow {
    // When true, the row is matched by the extended error alone, and the critical code is not
    // compared.
    bool sharing;
    std::optional<std::uint8_t> code;
    enum class Device { any, character, disk } device;
    ErrorCode error;
};

using Device = CriticalRow::Device;

// clang-format off
constexpr std::array<CriticalRow, 10> critical_rows{{
    {true,  std::nullopt,                     Device::any,       error::permission_denied},
    {false, host::critical::write_protected,  Device::any,       error::permission_denied},
    {false, host::critical::unknown_unit,     Device::any,       error::device_unavailable},
    {false, host::critical::out_of_paper,     Device::any,       error::out_of_paper},
    {false, host::critical::write_fault,      Device::any,       error::device_fault},
    {false, host::critical::not_ready,        Device::character, error::device_timeout},
    {false, std::nullopt,                     Device::character, error::device_io_error},
    {false, host::critical::not_ready,        Device::disk,      error::disk_not_ready},
    {false, host::critical::media_unknown,    Device::disk,      error::disk_media_error},
    {false, std::nullopt,                     Device::disk,      error::device_io_error},
}};
// clang-format on

bool names_sharing(DosCode extended_code) {
    // Takes the extended error, not the plain answer: a sharing conflict is recognised only by the
    // extended code.
    return extended_code == DosCode::sharing_violation || extended_code == DosCode::lock_violation;
}

}  // namespace

Outcome outcome_of(FileCall call, DosCode answer) {
    // Starts at the last row, which is the fallback and so must stay last. Its empty answer never
    // equals a DosCode, so the loop cannot pick it. For example, disk_full has no row of its own,
    // and for delete_remove it ends as file_not_found.
    const AnswerRow* row = &answer_rows.back();
    for (const auto& candidate : answer_rows) {
        if (candidate.answer == answer) {
            row = &candidate;
            break;
        }
    }
    switch (call) {
        case FileCall::open_input:
            return row->open_input;
        case FileCall::open_output:
            return row->open_output;
        case FileCall::open_random:
            return row->open_random;
        case FileCall::delete_search:
            return row->delete_search;
        case FileCall::delete_remove:
            return row->delete_remove;
        case FileCall::rename:
            return row->rename;
    }
    // Reached only if call holds a value outside the enumerators, since every case above returns.
    return raise(error::illegal_function_call);
}

// Only access_denied is split further, by the extended error. With extended none it counts as
// no_directory_room and gives too_many_files in both modes; with sharing_violation it gives
// path_file_access_error, not permission_denied.
ErrorCode creation_error(FileCall call, const host::DosStatus& status) {
    CreationFailure failure = CreationFailure::other;
    if (status.code == DosCode::access_denied) {
        // No extended error at all counts as a full directory.
        const bool no_room =
            status.extended == DosCode::no_directory_entry || status.extended == DosCode::none;
        failure =
            no_room ? CreationFailure::no_directory_room : CreationFailure::refused_for_access;
    }
    for (const auto& row : creation_rows) {
        if (row.failure == failure) {
            // Any call other than open_random reads the mode 2 column.
            return call == FileCall::open_random ? row.open_random : row.open_output;
        }
    }
    return error::too_many_files;
}

ErrorCode extended_check(const host::DosStatus& status) {
    return names_sharing(status.extended) ? error::permission_denied
                                          : error::path_file_access_error;
}

// The first matching row wins, so the order of the table matters: rows with a code must precede
// the row for the same device without one. The sharing row comes first, so out_of_paper together
// with a lock violation gives permission_denied. Without a sharing conflict, not_ready on a disk
// passes over the character rows and gives disk_not_ready.
ErrorCode critical_error(const host::CriticalCondition& condition, DosCode extended_code) {
    for (const auto& row : critical_rows) {
        if (row.sharing && !names_sharing(extended_code)) continue;
        if (!row.sharing && row.code && *row.code != condition.code) continue;
        if (row.device == Device::character && condition.disk) continue;
        if (row.device == Device::disk && !condition.disk) continue;
        return row.error;
    }
    // The table ends each device class with a row for every code, so this return matters only if
    // those rows change.
    return error::device_io_error;
}

// The answer picks the row, but the extended check reads the extended error. A file_not_found for
// open_output has the outcome create, so here it becomes path_file_access_error unless the
// extended error names a sharing or lock violation.
ErrorCode error_of(FileCall call, const host::DosStatus& status) {
    if (status.critical) return critical_error(*status.critical, status.extended);
    const Outcome outcome = outcome_of(call, status.code);
    return outcome.kind == Kind::error ? outcome.code : extended_check(status);
}

// The device test comes before the disk_full test, so a character device that answers disk_full
// still gives device_io_error.
ErrorCode transfer_error(const host::DosStatus& status, bool character_device) {
    if (status.critical) return critical_error(*status.critical, status.extended);
    if (character_device) return error::device_io_error;
    return status.code == DosCode::disk_full ? error::disk_full : extended_check(status);
}

}  // namespace zentu::textfile
