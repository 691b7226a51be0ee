#pragma once
/// The main routine: the command word, the dialogue screens and the conversion.

#include <cstdint>
#include <string>
#include <string_view>

#include "console/line_printer.hpp"
#include "console/text_screen.hpp"
#include "console/tone_requests.hpp"
#include "console/typed_input.hpp"
#include "textfile/text_files.hpp"

namespace zentu::dialogue {

/// The line that refuses an input name that leads to no file with content.
inline constexpr std::string_view refusal_line =
    "File not in current directory: try again (or Q to quit)";

/// The services the main routine calls, all owned by the start-up.
struct DialogueServices {
    console::TextScreen& screen;
    console::TypedInput& keyboard;
    textfile::TextFiles& files;
    console::LinePrinter& printer;
    console::ToneRequests& tone;
    std::uint8_t video_port_byte;  ///< what the display probe reads
    std::string command_tail;      ///< as DOS lays it out, ended by CR
};

/// Runs the printer road or the dialogue; returns after the goodbye line.
void main_routine(DialogueServices& services);

}  // namespace zentu::dialogue
