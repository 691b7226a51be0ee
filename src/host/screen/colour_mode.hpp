#pragma once
/// How attribute colours reach the terminal: not at all, as the 16 ANSI colours, or as 24-bit RGB.

#include <cstdint>
#include <optional>

namespace zentu::host {

enum class ColourMode {
    monochrome,  ///< intensity, underline, reverse and blink only, never a colour
    ansi16,      ///< SGR 30-37, 90-97 and 40-47
    truecolor,   ///< the exact VGA palette through SGR 38;2 and 48;2
};

/// The mode the environment asks for: monochrome when NO_COLOR is set and not empty, when TERM is
/// unset, empty or "dumb", or when the terminal's description gives it fewer than 8 colours
/// (`terminfo_colours`, empty when the description is unknown) and COLORTERM claims no 24-bit
/// colour; truecolor when COLORTERM is "truecolor" or "24bit"; ansi16 otherwise. Null pointers
/// stand for unset variables.
ColourMode colour_mode_from_environment(const char* no_color, const char* term,
                                        const char* colorterm,
                                        std::optional<int> terminfo_colours = std::nullopt);

/// `colour_mode_from_environment` applied to the process's NO_COLOR, TERM and COLORTERM and to
/// the number of colours in the terminal description of TERM.
ColourMode colour_mode_from_process_environment();

/// The number of colours the terminal description of `term` gives (-1 for none); empty when the
/// description cannot be found.
std::optional<int> terminfo_colours(const char* term);

/// The byte the display probe reads from the BIOS data area: the low byte of the video
/// controller's port, 0xB4 for a monochrome adapter and 0xD4 for a colour one.
std::uint8_t video_port_byte(ColourMode mode);

}  // namespace zentu::host
