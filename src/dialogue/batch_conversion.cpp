// The batch conversion: its command line, then the dialogue's own probe, paginator and replacement.
#include "dialogue/batch_conversion.hpp"

#include <string_view>
#include <vector>

#include "console/keyboard.hpp"
#include "dialogue/module_variables.hpp"
#include "dialogue/paginator.hpp"
#include "dialogue/presence_probe.hpp"

namespace zentu::dialogue {
namespace {

constexpr std::string_view convert_option = "--convert";
constexpr std::string_view pack_option = "--pack";
constexpr std::string_view end_of_options = "--";

BatchLine unusable(std::string problem) {
    BatchLine line;
    // Only the kind and the problem are set: this is a fresh line, so options and names read
    // before the problem are dropped.
    line.kind = BatchLineKind::unusable;
    line.problem = std::move(problem);
    return line;
}

}  // namespace

bool asks_for_batch(int argc, const char* const* argv) {
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    return first == convert_option || first == pack_option;
}

BatchLine read_batch_line(int argc, const char* const* argv) {
    if (!asks_for_batch(argc, argv)) return {};
    BatchLine line;
    bool convert = false;
    bool options_ended = false;
    std::vector<std::string_view> names;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone - is too short to be an option and counts as a name. After the first --
        // everything is a name, so --convert -- -a -- gives the two names -a and --.
        const bool option = !options_ended && argument.size() > 1 && argument.front() == '-';
        if (!option) {
            names.push_back(argument);
        } else if (argument == convert_option) {
            convert = true;
        } else if (argument == pack_option) {
            line.command.pack = true;
        } else if (argument == end_of_options) {
            options_ended = true;
        } else {
            return unusable("unknown option " + std::string(argument));
        }
    }
    // Checked after the loop, so that --pack may come before --convert. An unknown option is
    // reported from inside the loop, ahead of a missing --convert or a wrong number of names.
    if (!convert) return unusable("--pack needs --convert");
    if (names.size() != 2) {
        return unusable("--convert takes two names, the input file and the new file (" +
                        std::to_string(names.size()) + " given)");
    }
    line.kind = BatchLineKind::usable;
    line.command.input_name = names[0];
    line.command.new_name = names[1];
    return line;
}

BatchOutcome convert_in_batch(const BatchCommand& command, textfile::TextFiles& files) {
    ModuleVariables vars;
    vars.input_name = command.input_name;
    vars.current_name = vars.input_name;
    probe_presence(vars, files);
    // A refusal returns before paginate and replace_target, so neither the work file nor the
    // target is touched on this road.
    if (vars.presence_flag == 0) return BatchOutcome::refused;
    vars.new_name = command.new_name;
    vars.menu_choice = command.pack ? "P" : "S";
    if (command.pack) vars.pack_mode = 1;
    vars.page_line_count = 0;
    // The last argument hands paginate the keyboard's signal check. replace_target runs only after
    // paginate has returned, with current_name switched from the input name to the new one.
    paginate(vars, files, console::Keyboard::end_if_signalled);
    vars.current_name = vars.new_name;
    replace_target(vars, files);
    return BatchOutcome::completed;
}

}  // namespace zentu::dialogue
