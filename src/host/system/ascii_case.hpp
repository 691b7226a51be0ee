#pragma once
/// ASCII letters in upper case: the one case change of names, device words and typed answers.

#include <string>
#include <string_view>

namespace zentu::host {

/// `c` in upper case when it is an ASCII small letter; every other byte (those of code page 437
/// above 127 too) unchanged.
constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// `text` with every ASCII small letter in upper case.
inline std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = ascii_upper(c);
    return upper;
}

}  // namespace zentu::host
