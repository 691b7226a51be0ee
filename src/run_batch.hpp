#pragma once
/// The batch road: a conversion asked for on the command line, its outcome in the exit status.

#include <optional>
#include <string>
#include <string_view>

#include "dialogue/batch_conversion.hpp"
#include "dialogue/main_routine.hpp"
#include "failure/batch_run.hpp"
#include "host/dos/dos_names.hpp"

namespace zentu {

/// The batch road's answer to a command line whose first argument is --convert or --pack: the
/// conversion's exit status, or 2 with `problem: ` and `usage` on standard error for a line it
/// cannot use. Empty for any other command line.
inline std::optional<int> answer_batch_line(int argc, char** argv, std::string_view usage) {
    dialogue::BatchLine line = dialogue::read_batch_line(argc, argv);
    if (line.kind == dialogue::BatchLineKind::none) return std::nullopt;
    // Names arrive as the host spells them (UTF-8); the DOS names are their code page 437 bytes.
    for (std::string* name : {&line.command.input_name, &line.command.new_name}) {
        if (line.kind != dialogue::BatchLineKind::usable) break;
        if (auto dos_name = host::cp437_name_of(*name)) {
            *name = std::move(*dos_name);
        } else {
            line.kind = dialogue::BatchLineKind::unusable;
            line.problem = *name + " has a character that code page 437 lacks";
        }
    }
    if (line.kind == dialogue::BatchLineKind::unusable) {
        failure::write_error_line("zentu: " + line.problem);
        failure::write_error_line(usage.substr(0, usage.size() - 1));
        return failure::batch_unusable;
    }
    const auto runtime = failure::start_up_files();
    return failure::run_batch(*runtime,
                              [&](textfile::TextFiles& files) -> std::optional<std::string_view> {
                                  if (dialogue::convert_in_batch(line.command, files) ==
                                      dialogue::BatchOutcome::completed)
                                      return std::nullopt;
                                  return dialogue::refusal_line;
                              });
}

}  // namespace zentu
