/*
 * Chooses the colour mode from three strings by fixed precedence, the first matching rule winning;
 * the wrapper only supplies the process's values.
 */
#include "host/colour_mode.hpp"

#include <cstdlib>
#include <string_view>

namespace zentu::host {

ColourMode colour_mode_from_environment(const char* no_color, const char* term,
                                        const char* colorterm) {
    if (no_color != nullptr && *no_color != '\0') return ColourMode::monochrome;
    // The null test comes first because a string_view cannot be built from null. TERM "dumb"
    // yields monochrome even with COLORTERM "truecolor".
    if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb")
        return ColourMode::monochrome;
    if (colorterm != nullptr) {
        const std::string_view value(colorterm);
        if (value == "truecolor" || value == "24bit") return ColourMode::truecolor;
    }
    return ColourMode::ansi16;
}

ColourMode colour_mode_from_process_environment() {
    return colour_mode_from_environment(std::getenv("NO_COLOR"), std::getenv("TERM"),
                                        std::getenv("COLORTERM"));
}

}  // namespace zentu::host
