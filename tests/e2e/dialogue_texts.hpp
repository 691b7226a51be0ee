#pragma once
/// The program's own texts, as the dialogue shows them.

#include <string>
#include <string_view>

namespace zentu::e2e::texts {

inline constexpr std::string_view banner =
    "       -=-=-=-=  ZENTU 1.1: Adds form feeds every 59 lines =-=-=-=-";
inline constexpr std::string_view input_prompt = " Enter name of input file (<Enter> quits): ";
inline constexpr std::string_view refusal =
    "File not in current directory: try again (or Q to quit)";
inline constexpr std::string_view new_name_prompt =
    "Enter NEW file name (the one which will have form feeds): ";
inline constexpr std::string_view menu = " [S]tart     [P]ack lines and start    [Q]uit/abort";
inline constexpr std::string_view packing = "Packing and adding form feeds...";
inline constexpr std::string_view progress_start = "Converting ";
inline constexpr std::string_view progress_end = " to include form feeds              ";
inline constexpr std::string_view completed = "Completed!";
inline constexpr std::string_view goodbye = "Goodbye from ZENTU...";
inline constexpr std::string_view any_key = "Hit any key to return to system";
inline constexpr std::string_view break_report = "*Break*";
/// The location part of a fatal report, as a regular expression.
inline constexpr std::string_view location =
    " in module ZENTU    at address [0-9A-F]{4}:[0-9A-F]{4}";

/// `text` as a regular expression that matches exactly it.
inline std::string literally(std::string_view text) {
    std::string pattern;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

/// The fatal report of `message` (CR LF, the message, its location, CR LF) as a regular
/// expression.
inline std::string report(std::string_view message) {
    return literally("\r\n" + std::string(message)) + std::string(location) + literally("\r\n");
}

/// Row 25 with the key numbers 1 to 10 at columns 1, 9, ..., 73 and nothing else.
inline std::string key_label_row() {
    std::string row(80, ' ');
    for (int key = 1; key <= 10; ++key)
        row.replace(static_cast<std::size_t>(8 * (key - 1)), std::to_string(key).size(),
                    std::to_string(key));
    return row;
}

}  // namespace zentu::e2e::texts
