// The parallel printers on the host: a device or file path, or a command fed through a pipe.

#include "host/printer/printer_port.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

#include "host/system/system_call.hpp"
#include "host/terminal/output_stream.hpp"

extern char** environ;

namespace zentu::host {

namespace {

struct ErrnoStatus {
    int error_number;
    PrinterStatus status;
};

constexpr ErrnoStatus errno_statuses[] = {
    {ENOSPC, PrinterStatus::out_of_paper}, {EIO, PrinterStatus::write_fault},
    {EAGAIN, PrinterStatus::not_ready},    {EBUSY, PrinterStatus::not_ready},
    {ETIMEDOUT, PrinterStatus::not_ready}, {ENXIO, PrinterStatus::unit_unknown},
    {ENODEV, PrinterStatus::unit_unknown},
};

/// The devices a printer port is looked for at when its variable is unset; %d is the port
/// number less 1.
constexpr const char* default_devices[] = {"/dev/usb/lp", "/dev/lp"};

/// How long the end waits for a printer command to finish.
constexpr auto command_wait = std::chrono::milliseconds(5000);
/// How long what is left of a command's process group has to end after SIGTERM, and again after
/// SIGKILL.
constexpr auto command_grace = std::chrono::milliseconds(500);
constexpr long command_poll_ns = 10'000'000;

void sleep_ns(long ns) {
    timespec ts{0, ns};
    // An interrupted sleep goes on for the time it had left.
    retry_interrupted(::nanosleep, &ts, &ts);
}

/// Looks at `done` every few milliseconds for up to `bound`; whether it came true.
template <typename Done>
bool wait_until(std::chrono::milliseconds bound, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        sleep_ns(command_poll_ns);
    }
}

/// A printer command's shell, the leader of a process group of its own, and how it ended.
struct CommandShell {
    pid_t pid;
    std::optional<bool> succeeded;  ///< once reaped: whether it exited with status 0

    /// Whether the shell has ended; it is reaped then. One that is no longer a child of the
    /// program counts as failed.
    bool ended() {
        if (succeeded) return true;
        int wait_status = 0;
        const pid_t got = retry_interrupted(::waitpid, pid, &wait_status, WNOHANG);
        if (got == 0) return false;
        succeeded = got == pid && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
        return true;
    }

    /// Whether nothing of the group is left: the shell reaped and no other member. A member the
    /// program may not signal, or one dead but not yet reaped by its new parent, still counts;
    /// the grace bounds the wait for it.
    bool group_ended() { return ended() && ::kill(-pid, 0) != 0 && errno == ESRCH; }
};

/// Gives the command its bounded wait and then ends what of its group still runs, background
/// processes of a shell that exited included: SIGTERM (with SIGCONT, so that a stopped member
/// sees it), SIGKILL after the grace. The shell is reaped, unless even SIGKILL does not end it in
/// time. Whether the shell exited within the wait, and with status 0.
std::optional<bool> finish_command(pid_t pid) {
    CommandShell shell{pid, std::nullopt};
    const bool in_time = wait_until(command_wait, [&] { return shell.ended(); });
    const std::optional<bool> succeeded = shell.succeeded;
    if (!shell.group_ended()) {
        ::kill(-pid, SIGTERM);
        ::kill(-pid, SIGCONT);
        if (!wait_until(command_grace, [&] { return shell.group_ended(); })) {
            ::kill(-pid, SIGKILL);
            wait_until(command_grace, [&] { return shell.ended(); });
        }
    }
    return in_time ? succeeded : std::nullopt;
}

/// Starts /bin/sh -c `command` in a process group of its own (so that the end can stop all of it)
/// with `input` as its standard input, /dev/null as its standard output and `messages_fd` (or
/// /dev/null when -1) as its standard error; false, and no command started, when any step of the
/// set-up fails.
bool spawn_shell(const std::string& command, int input, int messages_fd, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    // A command that missed a step would read the wrong input or write over the program's screen;
    // its messages are kept aside for the end.
    const bool prepared =
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0 &&
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
        (messages_fd >= 0 ? posix_spawn_file_actions_adddup2(&actions, messages_fd, STDERR_FILENO)
                          : posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                                             O_WRONLY, 0)) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
        posix_spawnattr_setsigmask(&attributes, &no_mask) == 0 &&
        posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                  POSIX_SPAWN_SETPGROUP) == 0;

    char shell[] = "/bin/sh";
    char dash_c[] = "-c";
    std::string text = command;
    char* arguments[] = {shell, dash_c, text.data(), nullptr};
    const bool spawned =
        prepared && ::posix_spawn(&pid, shell, &actions, &attributes, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

/// The most of a printer command's messages that is passed on; the rest is dropped.
constexpr std::size_t messages_limit_bytes = 64 * 1024;

/// Starts /bin/sh -c `command` reading from a new pipe, its standard error going to
/// `messages_fd` (or nowhere when -1); returns the pipe's writing end, or -1.
int start_command(const std::string& command, int messages_fd, pid_t& pid) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
    // A command that ends early answers the next write with EPIPE: the signal handlers ignore
    // SIGPIPE for the whole program.
    const bool spawned = spawn_shell(command, pipe_ends[0], messages_fd, pid);
    close_descriptor(pipe_ends[0]);
    if (!spawned) {
        close_descriptor(pipe_ends[1]);
        pid = -1;
        return -1;
    }
    return pipe_ends[1];
}

}  // namespace

PrinterTarget printer_target_from_environment(int port) {
    const std::string variable = "ZENTU_LPT" + std::to_string(port);
    if (const char* value = std::getenv(variable.c_str()); value != nullptr && *value != '\0') {
        const std::string text = value;
        if (text.front() == '|') return {PrinterTarget::Kind::command, text.substr(1)};
        return {PrinterTarget::Kind::path, text};
    }
    for (const char* device : default_devices) {
        const std::string path = device + std::to_string(port - 1);
        if (retry_interrupted(::access, path.c_str(), W_OK) == 0)
            return {PrinterTarget::Kind::path, path};
    }
    return {};
}

std::optional<std::string> printer_setting_problem(int port) {
    const std::string variable = "ZENTU_LPT" + std::to_string(port);
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr) return std::nullopt;
    const std::string_view text = value;
    if (text.empty())
        return variable + " is empty (a device or file path, or |COMMAND; unset it for none)";
    if (text.front() == '|' && text.find_first_not_of(" \t", 1) == std::string_view::npos)
        return variable + "=" + std::string(text) + " names no command (|COMMAND, e.g. |lp -o raw)";
    return std::nullopt;
}

PrinterStatus printer_status_of_errno(int error_number) {
    for (const auto& row : errno_statuses) {
        if (row.error_number == error_number) return row.status;
    }
    return PrinterStatus::other_failure;
}

PrinterPort::~PrinterPort() {
    close();
    const std::string kept = kept_messages();
    if (messages_fd_ >= 0) close_descriptor(messages_fd_);
    // Standard error may be gone: what cannot be written is dropped.
    static_cast<void>(write_all_to_fd(STDERR_FILENO, kept));
}

std::string PrinterPort::kept_messages() const {
    std::string messages;
    if (messages_fd_ < 0) return messages;
    std::array<char, 4096> bytes{};
    while (messages.size() < messages_limit_bytes) {
        const ssize_t got = retry_interrupted(::pread, messages_fd_, bytes.data(), bytes.size(),
                                              static_cast<off_t>(messages.size()));
        if (got <= 0) break;
        messages.append(bytes.data(), static_cast<std::size_t>(got));
    }
    if (messages.size() > messages_limit_bytes) messages.resize(messages_limit_bytes);
    return messages;
}

PrinterStatus PrinterPort::open() {
    switch (target_.kind) {
        case PrinterTarget::Kind::none:
            return PrinterStatus::unavailable;
        case PrinterTarget::Kind::path: {
            fd_ = retry_interrupted(::open, target_.where.c_str(),
                                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (fd_ >= 0) return PrinterStatus::ok;
            // A port that cannot be opened is one the machine lacks, unless the device says why.
            const PrinterStatus status = printer_status_of_errno(errno);
            return status == PrinterStatus::other_failure ? PrinterStatus::unavailable : status;
        }
        case PrinterTarget::Kind::command:
            if (messages_fd_ < 0) messages_fd_ = ::memfd_create("printer-messages", MFD_CLOEXEC);
            fd_ = start_command(target_.where, messages_fd_, command_);
            return fd_ >= 0 ? PrinterStatus::ok : PrinterStatus::other_failure;
    }
    return PrinterStatus::unavailable;
}

PrinterStatus PrinterPort::send(std::string_view bytes) {
    if (bytes.empty()) return PrinterStatus::ok;
    if (fd_ < 0) {
        const PrinterStatus opened = open();
        if (opened != PrinterStatus::ok) return opened;
    }
    while (!bytes.empty()) {
        const ssize_t written = retry_interrupted(::write, fd_, bytes.data(), bytes.size());
        if (written <= 0) {
            failure_answered_ = true;
            return written < 0 ? printer_status_of_errno(errno) : PrinterStatus::other_failure;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return PrinterStatus::ok;
}

PrinterStatus PrinterPort::close() {
    // The job ends here: a failure its sends answered is not answered again.
    const bool answered = std::exchange(failure_answered_, false);
    PrinterStatus status = PrinterStatus::ok;
    if (fd_ >= 0) {
        if (close_descriptor(fd_) != 0) status = printer_status_of_errno(errno);
        fd_ = -1;
    }
    if (command_ > 0) {
        const std::optional<bool> succeeded = finish_command(std::exchange(command_, -1));
        if (answered) return PrinterStatus::ok;
        if (!succeeded) return PrinterStatus::not_ready;
        if (!*succeeded) return PrinterStatus::other_failure;
    }
    return answered ? PrinterStatus::ok : status;
}

}  // namespace zentu::host
