#pragma once
/// The file presence probe and the target replacement.

#include "dialogue/module_variables.hpp"
#include "textfile/text_files.hpp"

namespace zentu::dialogue {

/// Sets the presence flag: 1 when the current name leads to a file of one byte or more. A name
/// that led to no file leaves none behind; an existing empty file stays.
void probe_presence(ModuleVariables& vars, textfile::TextFiles& files);

/// Gives the work file the current name (the new name), replacing a file of that name in one
/// step, so that the name leads at every instant to the old file or to the converted text. The
/// converted text is never lost: a name that leads to the work file itself keeps it where it is,
/// and every refusal comes before anything changes.
void replace_target(ModuleVariables& vars, textfile::TextFiles& files);

}  // namespace zentu::dialogue
