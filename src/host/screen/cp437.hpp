#pragma once
/// Code page 437, the PC character set, as Unicode: the glyphs of all 256 bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zentu::host {

/// The glyph of every byte, including the graphic glyphs of bytes 1 to 31 and 127. Byte 0 shows
/// as a space and 0xFF as a no-break space.
extern const std::array<char32_t, 256> cp437_code_points;

/// The UTF-8 bytes of the glyph of `byte` (1 to 3 bytes, never a control byte).
std::string_view cp437_utf8(std::uint8_t byte);

/// The byte whose glyph is `code_point` (the space gives 0x20, not 0); empty when none has it.
std::optional<std::uint8_t> cp437_from_code_point(char32_t code_point);

}  // namespace zentu::host
