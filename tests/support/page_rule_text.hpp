#pragma once
/// The converted text that the page rule gives for a DOS text, worked out line by line apart from
/// the program: for tests that check what a conversion left.

#include <string>

namespace zentu::fakes {

/// `text` (lines ending in CR LF, NUL bytes dropped, no Ctrl-Z) with a form-feed line ahead of
/// each line that overflows a page of 58, every space removed when `pack`, and the closing
/// form-feed line.
inline std::string page_rule_text(const std::string& text, bool pack) {
    std::string out;
    int count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find("\r\n", at);
        std::string line = text.substr(at, end - at);
        at = end + 2;
        std::erase(line, '\0');
        const bool form_feed = line == "\f";
        if (form_feed) count = 0;
        if (++count > 58 && !form_feed) {
            out += "\f\r\n";
            count = 0;
        }
        if (pack) std::erase(line, ' ');
        out += line + "\r\n";
    }
    return out + "\f\r\n";
}

}  // namespace zentu::fakes
