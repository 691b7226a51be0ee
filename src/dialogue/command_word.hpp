#pragma once
/// The command word: what the user typed after the program's name, as the dialogue reads it.

#include <string>
#include <string_view>

namespace zentu::dialogue {

/// The command tail as DOS lays it out: one space, the arguments joined by single spaces, cut at
/// 126 bytes, ended by CR.
std::string command_tail(int argc, const char* const* argv);

/// Forms the command word from a command tail: leading spaces skipped, the bytes up to the first
/// CR or NUL copied with a to z upper-cased, then leading and trailing spaces removed.
std::string command_word(std::string_view tail);

}  // namespace zentu::dialogue
