#pragma once
/// The batch road's start-up, guarded run and end: the files alone (no terminal, screen, sound or
/// printer), every outcome an exit status, every message a line on standard error.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "errors/error_codes.hpp"
#include "textfile/text_files.hpp"

namespace zentu::failure {

/// Exit statuses of the batch road besides 128 + N for a signal from outside.
inline constexpr int batch_completed = 0;
inline constexpr int batch_failed = 1;    ///< the input refused, or a run-time error
inline constexpr int batch_unusable = 2;  ///< a command line it cannot use

/// What the batch road's start-up sets up and its end closes; owns the host objects.
class FilesRuntime {
public:
    virtual ~FilesRuntime() = default;
    virtual textfile::TextFiles& files() = 0;
    /// The error the start-up met setting up what the run cannot go without.
    virtual std::optional<ErrorCode> start_up_failure() const = 0;
};

/// Sets up the signal handlers and the text files on the host's file services, with no printer
/// port connected; touches neither the terminal nor standard input or output.
std::unique_ptr<FilesRuntime> start_up_files();

/// Empty when the conversion completed; otherwise the line that refuses its input.
using BatchConversion = std::function<std::optional<std::string_view>(textfile::TextFiles&)>;

/// Runs `conversion` on the runtime's files (the start-up's failure raised first), then closes
/// every channel with its data written. Returns 0 when it completed;
/// 1 when it refused its input (its line on standard error) or a run-time error ended it, also
/// one met while closing (the fatal report's line on standard error); 128 + N when signal N from
/// outside ended it.
int run_batch(FilesRuntime& runtime, const BatchConversion& conversion);

/// Writes `text` and a line end on standard error; a failed write is dropped.
void write_error_line(std::string_view text);

}  // namespace zentu::failure
