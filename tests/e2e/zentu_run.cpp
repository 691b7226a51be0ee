/*
 * Prepares and runs the program in a given directory, either as a specification for the test
 * terminal or as a child without a terminal whose streams are redirected. Scripted and unattended
 * runs follow one path: build an environment and a launch, start the child, wait with a time
 * bound, then read the output and error files into a `ScriptedRun`. They differ in what the child
 * reads and in its environment: scripted runs get TERM and a quiet speaker, unattended runs get
 * neither.
 */
#include "zentu_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

namespace zentu::e2e {
namespace {

/// What every run of the program gets: no sound, and no printer unless a test names one.
const Environment quiet_machine = {
    {"ZENTU_SPEAKER", "none"}, {"ZENTU_LPT1", ""}, {"ZENTU_LPT2", ""}, {"ZENTU_LPT3", ""}};

/// The test's environment without the variables the program reads.
std::vector<std::string> unattended_environment() {
    // Settings exported in the shell that starts the tests would otherwise change a run's
    // behaviour; the prefix test covers new ZENTU_ variables without a change here.
    return environment_without([](std::string_view name) {
        return name == "TERM" || name == "COLORTERM" || name == "NO_COLOR" || name == "NO87" ||
               name.starts_with("ZENTU_");
    });
}

}  // namespace

int wait_for_child(ChildProcess& child, int timeout_ms) {
    // A child that ends in time gives its own status. On a timeout ADD_FAILURE records the failure
    // without leaving the function, so the caller can still collect the output.
    if (const auto status = child.wait_for_end(timeout_ms)) return *status;
    child.kill_now();
    ADD_FAILURE() << "the run did not end within " << timeout_ms << " ms";
    return timed_out_status;
}

std::vector<std::string> scripted_environment(const Environment& extra) {
    std::vector<std::string> result = unattended_environment();
    result.emplace_back("TERM=xterm-256color");
    // Empty defaults are left out, so the printer variables are absent unless `extra` names them.
    // An empty value in `extra` is still added, as `NAME=`.
    for (const auto& [name, value] : quiet_machine)
        if (!value.empty()) result.push_back(name + "=" + value);
    for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
    return result;
}

namespace {

/// The input as a readable descriptor: a file holding it, or a pipe already holding all of it
/// with its writing end closed.
int input_descriptor(const TempFile& file, std::string_view input, InputKind kind) {
    if (kind == InputKind::file) return open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Nothing reads the pipe until the child starts, so a write beyond its capacity would block
    // this process forever. With a capacity of 65536 bytes, an input of 65536 passes and one of
    // 65537 throws.
    if (input.size() > static_cast<std::size_t>(fcntl(ends[1], F_GETPIPE_SZ)))
        throw std::logic_error("scripted input larger than a pipe holds");
    const auto written = write(ends[1], input.data(), input.size());
    // The reader meets end of input after the last byte only when no writing end is left open.
    close(ends[1]);
    if (written != static_cast<ssize_t>(input.size())) throw std::runtime_error("pipe write");
    return ends[0];
}

}  // namespace

ChildSpec zentu_child(const WorkDir& directory, Environment environment,
                      std::vector<std::string> arguments) {
    ChildSpec child;
    child.arguments.push_back(ZENTU_PATH);
    child.arguments.insert(child.arguments.end(), arguments.begin(), arguments.end());
    // Unlike `scripted_environment`, this keeps the printer entries with empty values; the
    // caller's entries follow the defaults.
    child.environment = quiet_machine;
    child.environment.insert(child.environment.end(), environment.begin(), environment.end());
    child.working_directory = directory.path();
    return child;
}

namespace {

ScriptedRun run_scripted_with(const std::string& program, const Environment& extra,
                              const WorkDir& directory, std::string_view input, InputKind kind,
                              const std::vector<std::string>& arguments, int timeout_ms,
                              std::optional<std::uint64_t> file_size_limit_bytes = std::nullopt,
                              std::optional<mode_t> file_mode_mask = std::nullopt) {
    // All three files stay in scope until the results are read below, since the launch refers to
    // the output files by path only.
    const TempFile input_file(input);
    const TempFile output_file;
    const TempFile errors_file;
    const int input_fd = input_descriptor(input_file, input, kind);
    if (input_fd < 0) throw std::runtime_error("cannot open the scripted input");

    ChildLaunch launch;
    launch.arguments = {program};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.environment = scripted_environment(extra);
    launch.working_directory = directory.path();
    // No controlling terminal: nothing of the run can reach a terminal.
    launch.session = ChildSession::own;
    launch.input = ChildStream::descriptor(input_fd);
    launch.output = ChildStream::file(output_file.path());
    launch.errors = ChildStream::file(errors_file.path());
    launch.file_size_limit_bytes = file_size_limit_bytes;
    launch.conditions.umask = file_mode_mask;
    ChildProcess child(launch);
    // The child has been started with this descriptor by now, so the test's own copy is closed to
    // avoid leaking one on each run.
    close(input_fd);

    ScriptedRun run;
    // The files are read only after the child has ended or been killed, so a run that timed out
    // still returns what it had written by then.
    run.status = wait_for_child(child, timeout_ms);
    run.output = output_file.contents();
    run.errors = errors_file.contents();
    return run;
}

}  // namespace

ScriptedRun run_scripted(const WorkDir& directory, std::string_view input, InputKind kind,
                         std::vector<std::string> arguments, int timeout_ms,
                         const Environment& environment,
                         std::optional<std::uint64_t> file_size_limit_bytes,
                         std::optional<mode_t> file_mode_mask) {
    return run_scripted_with(ZENTU_PATH, environment, directory, input, kind, arguments, timeout_ms,
                             file_size_limit_bytes, file_mode_mask);
}

// The launch takes only the paths of `output` and `errors`, so the caller keeps both objects until
// the child has ended and its output has been read.
ChildLaunch unattended_launch(const WorkDir& directory, const std::vector<std::string>& arguments,
                              const TempFile& output, const TempFile& errors) {
    ChildLaunch launch;
    launch.arguments = {ZENTU_PATH};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.environment = unattended_environment();
    launch.working_directory = directory.path();
    launch.session = ChildSession::own;
    launch.input = ChildStream::file("/dev/null");
    launch.output = ChildStream::file(output.path());
    launch.errors = ChildStream::file(errors.path());
    return launch;
}

ScriptedRun run_unattended(const WorkDir& directory, std::vector<std::string> arguments,
                           std::optional<std::uint64_t> file_size_limit_bytes, int timeout_ms) {
    const TempFile output_file;
    const TempFile errors_file;
    ChildLaunch launch = unattended_launch(directory, arguments, output_file, errors_file);
    launch.file_size_limit_bytes = file_size_limit_bytes;
    ChildProcess child(launch);
    ScriptedRun run;
    run.status = wait_for_child(child, timeout_ms);
    run.output = output_file.contents();
    run.errors = errors_file.contents();
    return run;
}

ScriptedRun run_scripted_build(const std::string& program, const Environment& extra,
                               const WorkDir& directory, std::string_view input, int timeout_ms,
                               const std::vector<std::string>& arguments) {
    return run_scripted_with(program, extra, directory, input, InputKind::file, arguments,
                             timeout_ms);
}

}  // namespace zentu::e2e
