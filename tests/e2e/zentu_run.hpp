#pragma once
/// Runs of the real program in a fresh working directory: on the test terminal, or scripted, with
/// standard input and output redirected and no terminal at all.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.hpp"
#include "driver_script.hpp"
#include "pty_vterm.hpp"
#include "work_dir.hpp"

namespace zentu::e2e {

/// The program on the test terminal, started in `directory` with a silent speaker and no printer
/// configured; `arguments` follow the program's path.
ChildSpec zentu_child(const WorkDir& directory, Environment environment = {},
                      std::vector<std::string> arguments = {});

/// The test's environment without the variables the program reads, then TERM, a silent speaker
/// and `extra`: what a scripted run of the program gets.
std::vector<std::string> scripted_environment(const Environment& extra = {});

/// Waits for `child` to end; after `timeout_ms` it kills the child, fails the test and returns
/// `timed_out_status`. Returns the exit status (128 + the signal for a child killed by one).
int wait_for_child(ChildProcess& child, int timeout_ms);

/// Where a scripted run's standard input comes from.
enum class InputKind { file, pipe };

struct ScriptedRun {
    int status = timed_out_status;
    std::string output;  ///< every byte written to standard output
    std::string errors;  ///< every byte written to standard error
};

/// Runs the program in `directory` in a session of its own (no controlling terminal), reading
/// `input` as its standard input and writing standard output and error to files, with
/// `environment` set over the scripted environment (an empty value stays set, empty), at most
/// `file_size_limit_bytes` written to one file when given (standard output too), and
/// `file_mode_mask` as its umask (unset: the test's own). A run still going after `timeout_ms` is
/// killed, the test fails and the status is `timed_out_status`.
ScriptedRun run_scripted(const WorkDir& directory, std::string_view input,
                         InputKind kind = InputKind::file, std::vector<std::string> arguments = {},
                         int timeout_ms = wait_bound_ms, const Environment& environment = {},
                         std::optional<std::uint64_t> file_size_limit_bytes = std::nullopt,
                         std::optional<mode_t> file_mode_mask = std::nullopt);

/// Runs `zentu ARGUMENTS` in `directory` as cron or make would: a session of its own (no
/// controlling terminal), standard input at /dev/null, standard output and error to files, no
/// TERM and none of the variables the program reads, and at most `file_size_limit_bytes` written
/// to one file when given. A run still going after `timeout_ms` is killed and the test fails.
ScriptedRun run_unattended(const WorkDir& directory, std::vector<std::string> arguments,
                           std::optional<std::uint64_t> file_size_limit_bytes = std::nullopt,
                           int timeout_ms = wait_bound_ms);

/// The launch of `zentu ARGUMENTS` that `run_unattended` makes, its standard output and error
/// going to `output` and `errors`.
ChildLaunch unattended_launch(const WorkDir& directory, const std::vector<std::string>& arguments,
                              const TempFile& output, const TempFile& errors);

/// As run_scripted from a file, for another build of the program (`program`, or a program that
/// starts it, given `arguments`), with `extra` in its environment.
ScriptedRun run_scripted_build(const std::string& program, const Environment& extra,
                               const WorkDir& directory, std::string_view input,
                               int timeout_ms = wait_bound_ms,
                               const std::vector<std::string>& arguments = {});

}  // namespace zentu::e2e
