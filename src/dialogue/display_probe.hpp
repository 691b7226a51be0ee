#pragma once
/// The display probe: monochrome or colour, decided once per run.

#include <cstdint>

#include "dialogue/module_variables.hpp"

namespace zentu::dialogue {

/// The video controller's port byte of a monochrome adapter (port 0x3B4).
inline constexpr std::uint8_t monochrome_port_byte = 0xB4;

/// Sets the display kind from the video port byte: "M" for 0xB4, "C" for any other value.
void probe_display(ModuleVariables& vars, std::uint8_t video_port_byte);

}  // namespace zentu::dialogue
