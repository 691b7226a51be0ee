// The colour mode read from the environment and terminfo, and the video port byte it gives.

#include "host/screen/colour_mode.hpp"

#include <cstdlib>
#include <string_view>

#include <curses.h>
#include <term.h>

namespace zentu::host {

ColourMode colour_mode_from_environment(const char* no_color, const char* term,
                                        const char* colorterm,
                                        std::optional<int> terminfo_colours) {
    if (no_color != nullptr && *no_color != '\0') return ColourMode::monochrome;
    if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb")
        return ColourMode::monochrome;
    // Tested before the terminfo count, so a 24-bit claim wins over a description with few
    // colours. Other COLORTERM values have no effect.
    if (colorterm != nullptr) {
        const std::string_view value(colorterm);
        if (value == "truecolor" || value == "24bit") return ColourMode::truecolor;
    }
    // A description without colours gives -1 and so monochrome; an unknown description skips this
    // test and ends as ansi16.
    if (terminfo_colours && *terminfo_colours < 8) return ColourMode::monochrome;
    return ColourMode::ansi16;
}

std::optional<int> terminfo_colours(const char* term) {
    if (term == nullptr || *term == '\0') return std::nullopt;
    // Given a status pointer, setupterm returns its error; with a null one it would print a
    // message and exit the program.
    int status = 0;
    // Only the description is read: no terminal is set up, nothing is written.
    if (setupterm(term, -1, &status) != OK) return std::nullopt;
    char capability[] = "colors";
    const int colours = tigetnum(capability);
    // Frees the description that setupterm made current; the number has already been read from it.
    del_curterm(cur_term);
    // tigetnum returns -2 for a name that is not a numeric capability, and -1 for one the terminal
    // lacks, which is passed on.
    return colours == -2 ? std::nullopt : std::optional<int>(colours);
}

ColourMode colour_mode_from_process_environment() {
    const char* term = std::getenv("TERM");
    return colour_mode_from_environment(std::getenv("NO_COLOR"), term, std::getenv("COLORTERM"),
                                        terminfo_colours(term));
}

std::uint8_t video_port_byte(ColourMode mode) {
    return mode == ColourMode::monochrome ? 0xB4 : 0xD4;
}

}  // namespace zentu::host
