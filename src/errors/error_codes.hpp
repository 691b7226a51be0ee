#pragma once
/// Error codes of the run-time failures: 1 to 255 the numbered run-time errors, 0x9000 and up the
/// fatal conditions of the service layer, 0x800D an end by the break key, 0 no error.

#include <cstdint>

namespace zentu {

using ErrorCode = std::uint16_t;

namespace error {
inline constexpr ErrorCode none = 0;
inline constexpr ErrorCode illegal_function_call = 5;
inline constexpr ErrorCode overflow = 6;
inline constexpr ErrorCode out_of_memory = 7;
inline constexpr ErrorCode division_by_zero = 11;
inline constexpr ErrorCode out_of_string_space = 14;
inline constexpr ErrorCode device_timeout = 24;
inline constexpr ErrorCode device_fault = 25;
inline constexpr ErrorCode out_of_paper = 27;
/// A failure of the program's own making that no operation's table names.
inline constexpr ErrorCode internal_error = 51;
inline constexpr ErrorCode bad_file_name_or_number = 52;
inline constexpr ErrorCode file_not_found = 53;
inline constexpr ErrorCode bad_file_mode = 54;
inline constexpr ErrorCode file_already_open = 55;
inline constexpr ErrorCode device_io_error = 57;
inline constexpr ErrorCode file_already_exists = 58;
inline constexpr ErrorCode disk_full = 61;
inline constexpr ErrorCode input_past_end = 62;
inline constexpr ErrorCode bad_record_number = 63;
inline constexpr ErrorCode bad_file_name = 64;
inline constexpr ErrorCode too_many_files = 67;
inline constexpr ErrorCode device_unavailable = 68;
inline constexpr ErrorCode permission_denied = 70;
inline constexpr ErrorCode disk_not_ready = 71;
inline constexpr ErrorCode disk_media_error = 72;
inline constexpr ErrorCode rename_across_disks = 74;
inline constexpr ErrorCode path_file_access_error = 75;
inline constexpr ErrorCode path_not_found = 76;
inline constexpr ErrorCode unprintable = 255;

inline constexpr ErrorCode string_space_corrupt = 0x9000;
inline constexpr ErrorCode requires_dos_2_10 = 0x9800;
inline constexpr ErrorCode dos_memory_arena = 0x9803;
inline constexpr ErrorCode far_heap_corrupt = 0x9804;

/// The end by the break key; not a failure of an operation.
inline constexpr ErrorCode break_key = 0x800D;

/// Codes from here up are reported without a location and never wait for a key at the end.
inline constexpr ErrorCode first_without_location = 0x9800;
}  // namespace error

}  // namespace zentu
