#include "child_process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zentu::e2e {
namespace {

/// Puts `stream` on `target` in the child; false when its file cannot be opened.
bool wire(const ChildStream& stream, int target) {
    if (stream.fd >= 0) return dup2(stream.fd, target) >= 0;
    if (stream.path.empty()) return true;
    const int fd = target == STDIN_FILENO
                       ? open(stream.path.c_str(), O_RDONLY)
                       : open(stream.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, target) < 0) return false;
    close(fd);
    return true;
}

/// Every signal at its default action but `ignored`, and none blocked: what the test itself was
/// started with (nohup, a shell's background job) does not reach the child.
bool set_signals(const std::vector<int>& ignored) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
        // The C library refuses the signals it keeps for itself: they are not the child's.
        signal(signal_number, SIG_DFL);
    }
    for (const int signal_number : ignored) {
        if (signal(signal_number, SIG_IGN) == SIG_ERR) return false;
    }
    sigset_t none;
    sigemptyset(&none);
    return sigprocmask(SIG_SETMASK, &none, nullptr) == 0;
}

/// Drops to the conditions' user and group; false when the host refuses.
bool take_identity(const ChildConditions& conditions) {
    if (conditions.group && (setgroups(0, nullptr) != 0 || setgid(*conditions.group) != 0))
        return false;
    return !conditions.user || setuid(*conditions.user) == 0;
}

/// Sets the conditions' umask and limits; false when a limit is refused.
bool take_limits(const ChildConditions& conditions) {
    if (conditions.umask) umask(*conditions.umask);
    for (const auto& [resource, value] : conditions.limits) {
        const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
        if (setrlimit(resource, &limit) != 0) return false;
    }
    return true;
}

[[noreturn]] void run_child(const ChildLaunch& launch) {
    if (!set_signals(launch.ignored_signals)) _exit(126);
    if (launch.session == ChildSession::own) {
        setsid();
    } else if (launch.session == ChildSession::terminal) {
        // login_tty makes the terminal the controlling one and standard input, output and error;
        // it takes a copy, as the test's own descriptor may vanish at exec.
        const int fd = dup(launch.terminal_fd);
        if (fd < 0 || login_tty(fd) != 0) _exit(126);
    }
    if (launch.in_child) launch.in_child();
    if (!wire(launch.input, STDIN_FILENO) || !wire(launch.output, STDOUT_FILENO) ||
        !wire(launch.errors, STDERR_FILENO))
        _exit(126);
    if (!take_identity(launch.conditions)) _exit(124);
    if (!launch.working_directory.empty() && chdir(launch.working_directory.c_str()) != 0)
        _exit(125);
    // A child that a test makes crash leaves no core file behind.
    const rlimit no_core{0, 0};
    if (setrlimit(RLIMIT_CORE, &no_core) != 0) _exit(124);
    if (launch.file_size_limit_bytes) {
        const auto bytes = static_cast<rlim_t>(*launch.file_size_limit_bytes);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
    }
    if (!take_limits(launch.conditions)) _exit(124);
    std::vector<char*> argv;
    for (const auto& argument : launch.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : launch.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    if (launch.conditions.standard_streams_only && close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        _exit(124);
    if (launch.conditions.before_exec) launch.conditions.before_exec();
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

}  // namespace

int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return wait_status;
}

bool waits_for_input(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
    std::string channel;
    std::getline(file, channel);
    return channel.find("poll") != std::string::npos || channel.find("select") != std::string::npos;
}

std::vector<std::string> environment_without(const std::function<bool(std::string_view)>& drop) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (!drop(text.substr(0, text.find('=')))) result.emplace_back(text);
    }
    return result;
}

ChildProcess::ChildProcess(const ChildLaunch& launch) {
    if (launch.arguments.empty()) throw std::logic_error("a child needs a program");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) run_child(launch);
    end_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
    if (!status_) kill_now();
    if (end_fd_ >= 0) close(end_fd_);
}

bool ChildProcess::ended() {
    if (status_) return true;
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, WNOHANG) != pid_) return false;
    status_ = exit_status_of(wait_status);
    killed_by_signal_ = WIFSIGNALED(wait_status);
    return true;
}

std::optional<int> ChildProcess::wait_for_end(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ended()) {
        const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())
                                 .count();
        if (left_ms <= 0) return std::nullopt;
        // Without a pidfd the look is repeated.
        if (end_fd_ >= 0) {
            pollfd end{end_fd_, POLLIN, 0};
            poll(&end, 1, static_cast<int>(left_ms));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return status_;
}

void ChildProcess::kill_now() {
    if (status_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    status_ = timed_out_status;
}

}  // namespace zentu::e2e
