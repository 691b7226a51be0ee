#pragma once
/// Packing a line: every space removed, nothing else changed.

#include "dialogue/module_variables.hpp"

namespace zentu::dialogue {

/// Replaces the current line by its copy without bytes 32.
void pack_line(ModuleVariables& vars);

}  // namespace zentu::dialogue
