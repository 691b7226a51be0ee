// The display probe: the video port byte read as monochrome or colour.

#include "dialogue/display_probe.hpp"

namespace zentu::dialogue {

void probe_display(ModuleVariables& vars, std::uint8_t video_port_byte) {
    vars.display_kind = video_port_byte == monochrome_port_byte ? "M" : "C";
}

}  // namespace zentu::dialogue
