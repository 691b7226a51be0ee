#pragma once
/// The batch conversion: the menu's S or P road run from the command line, without the screen.

#include <string>

#include "textfile/text_files.hpp"

namespace zentu::dialogue {

/// What a batch command line asks for.
struct BatchCommand {
    bool pack = false;       ///< as the menu's P
    std::string input_name;  ///< as typed at the input prompt
    std::string new_name;    ///< as typed at the new-name prompt
};

enum class BatchLineKind {
    none,      ///< not a batch command line: the dialogue's command tail
    usable,    ///< `command` holds what it asks for
    unusable,  ///< `problem` says why it cannot be used
};

struct BatchLine {
    BatchLineKind kind = BatchLineKind::none;
    BatchCommand command;
    std::string problem;
};

/// Whether the command line is the batch road's: its first argument is --convert or --pack.
bool asks_for_batch(int argc, const char* const* argv);

/// Reads a command line whose first argument is --convert or --pack as
/// `--convert [--pack] [--] IN NEW`: the options in any order before the names or among them
/// (repeating one changes nothing), "--" ending the options. Any other command line is none.
BatchLine read_batch_line(int argc, const char* const* argv);

enum class BatchOutcome {
    completed,  ///< the new name holds the converted text
    refused,    ///< the input name leads to no file with content; no file was made
};

/// Runs the dialogue's road after S (after P with `pack`) on the two names: the presence probe of
/// the input name, the paginator into the work file and the target replacement, with the same
/// module variables set in the same order. A run-time error ends it as it ends the dialogue; a
/// signal from outside ends it between lines.
BatchOutcome convert_in_batch(const BatchCommand& command, textfile::TextFiles& files);

}  // namespace zentu::dialogue
