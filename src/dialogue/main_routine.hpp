#pragma once
/// The main routine: the command word, the dialogue screens and the conversion, with its own
/// small steps (the command tail and word, the display probe, the attention tone).

#include <cstdint>
#include <string>
#include <string_view>

#include "console/dialogue_console.hpp"
#include "textfile/text_files.hpp"

namespace zentu::dialogue {

/// The video controller's port byte of a monochrome adapter (port 0x3B4): the display probe reads
/// it as "M", any other value as "C".
inline constexpr std::uint8_t monochrome_port_byte = 0xB4;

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

/// The command tail as DOS lays it out: one space, the arguments joined by single spaces, cut at
/// 126 bytes, ended by CR.
std::string command_tail(int argc, const char* const* argv);

/// Forms the command word from a command tail: leading spaces skipped, the bytes up to the first
/// CR or NUL copied with a to z upper-cased, then leading and trailing spaces removed.
std::string command_word(std::string_view tail);

}  // namespace zentu::dialogue
