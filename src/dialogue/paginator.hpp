#pragma once
/// The form-feed paginator: the conversion of the input file into the work file, with its packing
/// step (every space, byte 32, removed, nothing else changed).

#include <functional>
#include <string_view>

#include "dialogue/module_variables.hpp"
#include "textfile/text_files.hpp"

namespace zentu::dialogue {

/// The work file in the current directory, which the target replacement renames afterwards.
inline constexpr std::string_view work_file_name = "doc.tmp";
/// A form-feed line is written ahead of a line that makes the page line count exceed this.
inline constexpr std::int16_t page_threshold = 58;
/// The line that consists of one form feed.
inline constexpr std::string_view form_feed_line = "\f";

/// Copies the file of the current name into the work file line by line, with a form-feed line
/// ahead of every page overflow, packing each line in pack mode, and a closing form-feed line.
/// `end_if_signalled` runs between lines: it ends the program when it was asked to end from
/// outside, with the work file closed by the end.
void paginate(ModuleVariables& vars, textfile::TextFiles& files,
              const std::function<void()>& end_if_signalled);

/// Replaces the current line by its packed copy, as the paginator does in pack mode.
void pack_line(ModuleVariables& vars);

}  // namespace zentu::dialogue
