#pragma once
/// The variables that the main routine shares with its procedures for the whole run.

#include <cstdint>
#include <string>

namespace zentu::dialogue {

struct ModuleVariables {
    std::string current_name;  ///< the name the presence probe and the paginator work on
    std::string current_line;  ///< the line being copied; the packer rewrites it in place
    std::string display_kind;  ///< "M" or "C", set once by the display probe
    std::int16_t presence_flag = 0;
    std::string command_word;
    std::string input_name;   ///< as typed at the input prompt
    std::string new_name;     ///< as typed at the new-name prompt, possibly empty
    std::string menu_choice;  ///< the last key read at the menu, upper-cased
    std::int16_t pack_mode = 0;
    std::int16_t page_line_count = 0;
};

}  // namespace zentu::dialogue
