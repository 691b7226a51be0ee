// The terminal's description read from terminfo: keypad transmit and key strings.

#include "host/keyboard/terminal_description.hpp"

#include <curses.h>
#include <term.h>

#include <optional>

namespace zentu::host {
namespace {

/// A string capability of the description set up, empty when it is absent or cancelled.
std::optional<std::string> string_capability(std::string_view name) {
    std::string capability(name);
    const char* value = tigetstr(capability.data());
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::nullopt;
    return std::string(value);
}

/// The length of the padding `$<digits[.digits][*][/]>` at the front of `text`; 0 for none.
std::size_t padding_length(std::string_view text) {
    if (!text.starts_with("$<")) return 0;
    std::size_t index = 2;
    bool digits = false;
    while (index < text.size() &&
           ((text[index] >= '0' && text[index] <= '9') || text[index] == '.' ||
            text[index] == '*' || text[index] == '/')) {
        digits = digits || (text[index] >= '0' && text[index] <= '9');
        ++index;
    }
    return digits && index < text.size() && text[index] == '>' ? index + 1 : 0;
}

}  // namespace

std::string without_padding(std::string_view text) {
    std::string bytes;
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t padding = padding_length(text.substr(index));
        if (padding > 0) {
            index += padding;
        } else {
            bytes += text[index++];
        }
    }
    return bytes;
}

TerminalDescription read_terminal_description(const char* term) {
    TerminalDescription description;
    if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb") return description;
    int status = 0;
    // Only the description is read: no terminal is set up, nothing is written.
    if (setupterm(term, -1, &status) != OK) return description;
    const auto on = string_capability("smkx");
    const auto off = string_capability("rmkx");
    if (on && off) {
        description.keypad_on = without_padding(*on);
        description.keypad_off = without_padding(*off);
    }
    for (const std::string_view name : described_key_capabilities()) {
        if (auto bytes = string_capability(name))
            description.keys.push_back({std::string(name), std::move(*bytes)});
    }
    del_curterm(cur_term);
    return description;
}

}  // namespace zentu::host
