#pragma once
/// The start-up, the guarded run of the program's code and the orderly end.

#include <functional>
#include <memory>

#include "console/screen.hpp"
#include "failure/error_codes.hpp"

namespace zentu::failure {

/// Everything the start-up sets up and the orderly end tears down; owns the host objects.
class Runtime {
public:
    virtual ~Runtime() = default;
    virtual console::Screen& screen() = 0;
    /// The error that is ending the program; 0 while it runs normally.
    virtual ErrorCode current_error() const = 0;
};

/// Sets up the real host (terminal, display, printer, standard output) and the console.
std::unique_ptr<Runtime> start_up();

/// Runs `main_routine`; a run-time error ends it with the fatal report. Either way the orderly
/// end follows. Returns the exit code.
int run_program(Runtime& runtime, const std::function<void(Runtime&)>& main_routine);

}  // namespace zentu::failure
