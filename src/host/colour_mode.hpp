#pragma once
/// How attribute colours reach the terminal: not at all, as the 16 ANSI colours, or as 24-bit RGB.

namespace zentu::host {

enum class ColourMode {
    monochrome,  ///< intensity, underline, reverse and blink only, never a colour
    ansi16,      ///< SGR 30-37, 90-97 and 40-47
    truecolor,   ///< the exact VGA palette through SGR 38;2 and 48;2
};

/// The mode the environment asks for: monochrome when NO_COLOR is set and not empty or TERM is
/// unset, empty or "dumb"; truecolor when COLORTERM is "truecolor" or "24bit"; ansi16 otherwise.
/// Null pointers stand for unset variables. Only these three variables are read; the terminal's own
/// description (its number of colours) is not consulted.
ColourMode colour_mode_from_environment(const char* no_color, const char* term,
                                        const char* colorterm);

/// `colour_mode_from_environment` applied to the process's NO_COLOR, TERM and COLORTERM.
ColourMode colour_mode_from_process_environment();

}  // namespace zentu::host
