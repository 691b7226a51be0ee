#pragma once
/// DOS names on the host: device names, the eight-plus-three form of a name, patterns, and
/// code page 437 names turned into host (UTF-8) names and back.

#include <optional>
#include <string>
#include <string_view>

namespace zentu::host {

/// The DOS device that a last path component names (CON, NUL, PRN, AUX, COM1 to COM4, LPT1 to
/// LPT3, with or without an extension, in any letter case).
enum class DosDevice { none, nul, con, printer, serial };
DosDevice dos_device_of(std::string_view component);

/// The eight-plus-three form of a code page 437 name ("README.TXT"), upper case; empty when
/// the name could not be typed as a DOS name (refused bytes, leading dots, a second dot).
std::optional<std::string> eight_three_form(std::string_view name);

/// Whether an eight-plus-three name matches an eight-plus-three pattern with * and ?, by the
/// DOS rules (each half padded to its field; * fills the rest of its field with ?).
bool matches_dos_pattern(std::string_view pattern, std::string_view name);

/// The host spelling of a code page 437 name: bytes 128 to 255 become UTF-8.
std::string host_name_of(std::string_view cp437_name);

/// The code page 437 spelling of a host name; empty when a character has no such byte.
std::optional<std::string> cp437_name_of(std::string_view host_name);

/// Whether two host names are equal when ASCII letters are compared without case.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

}  // namespace zentu::host
