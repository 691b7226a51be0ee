#pragma once
/// The batch road's start-up, guarded run and end: the files alone (no terminal, screen, sound or
/// printer), every outcome an exit status, every message a line on standard error.

#include <functional>
#include <optional>
#include <string_view>

#include "textfile/text_files.hpp"

namespace zentu::failure {

/// Exit statuses of the batch road besides 128 + N for a signal from outside.
inline constexpr int batch_completed = 0;
inline constexpr int batch_failed = 1;    ///< the input refused, or a run-time error
inline constexpr int batch_unusable = 2;  ///< a command line it cannot use

/// Empty when the conversion completed; otherwise the line that refuses its input.
using BatchConversion = std::function<std::optional<std::string_view>(textfile::TextFiles&)>;

/// Sets up the signal handlers and the text files on the host's file services, with no printer
/// port connected, touching neither the terminal nor standard input or output; runs
/// `conversion` on the files (a failure of that start-up raised first), then closes every channel
/// with its data written and puts the signal handlers back. Returns 0 when it completed;
/// 1 when it refused its input (its line on standard error) or a run-time error ended it, also
/// one met while closing (the fatal report's line on standard error); 128 + N when signal N from
/// outside ended it.
int run_batch(const BatchConversion& conversion);

/// Writes `text` and a line end on standard error; a failed write is dropped.
void write_error_line(std::string_view text);

}  // namespace zentu::failure
