#include "zentu_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zentu::e2e {
namespace {

/// What every run of the program gets: no sound, and no printer unless a test names one.
const Environment quiet_machine = {
    {"ZENTU_SPEAKER", "none"}, {"ZENTU_LPT1", ""}, {"ZENTU_LPT2", ""}, {"ZENTU_LPT3", ""}};

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return wait_status;
}

}  // namespace

int wait_for_child(int child, int timeout_ms) {
    // The child's pidfd turns readable when it ends; without one the look is repeated.
    const int child_fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int wait_status = 0;
        if (waitpid(child, &wait_status, WNOHANG) == child) {
            if (child_fd >= 0) close(child_fd);
            return status_of(wait_status);
        }
        const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())
                                 .count();
        if (left_ms <= 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            if (child_fd >= 0) close(child_fd);
            ADD_FAILURE() << "the run did not end within " << timeout_ms << " ms";
            return timed_out_status;
        }
        if (child_fd >= 0) {
            pollfd ended{child_fd, POLLIN, 0};
            poll(&ended, 1, static_cast<int>(left_ms));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

std::vector<std::string> scripted_environment(const Environment& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        if (name == "TERM" || name == "COLORTERM" || name == "NO_COLOR" || name == "NO87" ||
            name.starts_with("ZENTU_"))
            continue;
        result.emplace_back(text);
    }
    result.emplace_back("TERM=xterm-256color");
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
    if (input.size() > static_cast<std::size_t>(fcntl(ends[1], F_GETPIPE_SZ)))
        throw std::logic_error("scripted input larger than a pipe holds");
    const auto written = write(ends[1], input.data(), input.size());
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
    child.environment = quiet_machine;
    child.environment.insert(child.environment.end(), environment.begin(), environment.end());
    child.working_directory = directory.path();
    return child;
}

namespace {

ScriptedRun run_scripted_with(const std::string& program, const Environment& extra,
                              const WorkDir& directory, std::string_view input, InputKind kind,
                              const std::vector<std::string>& arguments, int timeout_ms) {
    const TempFile input_file(input);
    const TempFile output_file;
    const TempFile errors_file;
    const int input_fd = input_descriptor(input_file, input, kind);
    if (input_fd < 0) throw std::runtime_error("cannot open the scripted input");

    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = scripted_environment(extra);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        setsid();  // no controlling terminal: nothing of the run can reach a terminal
        const int output_fd = open(output_file.path().c_str(), O_WRONLY | O_TRUNC);
        const int errors_fd = open(errors_file.path().c_str(), O_WRONLY | O_TRUNC);
        if (output_fd < 0 || errors_fd < 0 || dup2(input_fd, STDIN_FILENO) < 0 ||
            dup2(output_fd, STDOUT_FILENO) < 0 || dup2(errors_fd, STDERR_FILENO) < 0)
            _exit(126);
        if (chdir(directory.path().c_str()) != 0) _exit(125);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(input_fd);

    ScriptedRun run;
    run.status = wait_for_child(child, timeout_ms);
    run.output = output_file.contents();
    run.errors = errors_file.contents();
    return run;
}

}  // namespace

ScriptedRun run_scripted(const WorkDir& directory, std::string_view input, InputKind kind,
                         std::vector<std::string> arguments, int timeout_ms,
                         const Environment& environment) {
    return run_scripted_with(ZENTU_PATH, environment, directory, input, kind, arguments,
                             timeout_ms);
}

ScriptedRun run_scripted_build(const std::string& program, const Environment& extra,
                               const WorkDir& directory, std::string_view input, int timeout_ms) {
    return run_scripted_with(program, extra, directory, input, InputKind::file, {}, timeout_ms);
}

}  // namespace zentu::e2e
