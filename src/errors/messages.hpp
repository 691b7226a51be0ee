#pragma once
/// The message store: the texts of the error codes, of the fatal report and of the end.

#include <cstdint>
#include <string_view>

#include "errors/error_codes.hpp"

namespace zentu::errors {

/// Keys of the texts that are not error messages (a numbered error n has the key 0x1000 + n).
namespace message_key {
inline constexpr std::uint16_t first_numbered = 0x1000;
inline constexpr std::uint16_t unprintable = 0x10FF;
inline constexpr std::uint16_t hit_any_key = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t at_address = 0x800C;
inline constexpr std::uint16_t break_report = 0x800D;
/// Closes the store.
inline constexpr std::uint16_t end = 0xFFFF;
}  // namespace message_key

/// The name in the program's module header, printed with all eight characters.
inline constexpr std::string_view module_name = "ZENTU   ";

/// The message of an error code; "Unprintable error" for a code without a text of its own.
std::string_view error_message(ErrorCode code);

/// The text stored under `key`; empty when the store has none.
std::string_view message_text(std::uint16_t key);

}  // namespace zentu::errors
