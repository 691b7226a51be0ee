#pragma once
/// Packing: every space (byte 32) removed, nothing else changed, whether a line at a time or a
/// run of lines lent by the text files.

#include <span>
#include <string_view>

#include "dialogue/module_variables.hpp"
#include "textfile/plain_run_loan.hpp"

namespace zentu::dialogue {

/// Replaces the current line by its packed copy.
void pack_line(ModuleVariables& vars);

/// Writes runs that `loan` lent, packed, to the loan's output, with the text `between` and CR LF
/// ahead of each but the first.
void write_packed(textfile::PlainRunLoan& loan, std::span<const textfile::PlainRun> runs,
                  std::string_view between);

}  // namespace zentu::dialogue
