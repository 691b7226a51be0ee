#pragma once
/// The one way every service operation fails: a numbered run-time error that ends the program.

#include <exception>
#include <optional>

#include "errors/call_site.hpp"
#include "errors/error_codes.hpp"

namespace zentu {

/// Thrown by `raise_error`; caught once, at the top of the program, which writes the fatal report
/// and runs the orderly end. `site` is empty for failures before the program's own code runs.
class RunTimeError : public std::exception {
public:
    RunTimeError(ErrorCode code, std::optional<CallSite> site) : code_(code), site_(site) {}
    ErrorCode code() const { return code_; }
    const std::optional<CallSite>& site() const { return site_; }
    const char* what() const noexcept override { return "run-time error"; }

private:
    ErrorCode code_;
    std::optional<CallSite> site_;
};

/// Raises `code` as failing at `site`; never returns.
[[noreturn]] void raise_error(ErrorCode code, CallSite site);

/// Raises `code` for a failure that has no location (a start-up failure).
[[noreturn]] void raise_error_without_location(ErrorCode code);

/// Thrown by `end_normally` and `end_by_signal`: the program ends as at the main routine's end,
/// without a message, with `exit_code`.
class NormalEnd : public std::exception {
public:
    explicit NormalEnd(int exit_code = 0) : exit_code_(exit_code) {}
    int exit_code() const { return exit_code_; }
    const char* what() const noexcept override { return "normal end"; }

private:
    int exit_code_;
};

/// Ends the program in the normal variant from wherever it is (the end of a redirected input).
[[noreturn]] void end_normally();

/// Ends the program in the normal variant for a signal from outside; the exit code is 128 plus
/// the signal's number, as Linux programs give.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace zentu
