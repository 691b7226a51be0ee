/*
 * Picks a printer for a numbered port from an environment variable or from known device nodes, and
 * sends bytes to it through a file descriptor that leads either to an opened path or to a shell
 * command's standard input. The first non-empty send opens the target; later sends reuse the
 * descriptor in fd_. Closing gives up that descriptor first and then, for a command, waits a
 * bounded time for the child in command_. One table turns system errors into printer statuses.
 */
#include "host/printer_port.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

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
constexpr int command_wait_ms = 5000;
constexpr long command_poll_ns = 10'000'000;

void sleep_ns(long ns) {
    // The seconds field is 0, so ns must stay below 1,000,000,000. nanosleep stores the time left
    // in ts, so an interrupted sleep resumes instead of starting over.
    timespec ts{0, ns};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

/// Starts /bin/sh -c `command` reading from a new pipe; returns the pipe's writing end, or -1.
int start_command(const std::string& command, pid_t& pid) {
    int pipe_ends[2];
    // O_CLOEXEC keeps the writing end out of the command, which would otherwise hold its own input
    // open and never read end of input. The dup2 copy made below does not carry the flag and
    // survives the exec.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
    // The command's messages would land on the program's screen.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Ignored signals and the signal mask pass through an exec, so the command is given the
    // default SIGPIPE action and an empty mask whatever this process uses.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &no_mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    char shell[] = "/bin/sh";
    char dash_c[] = "-c";
    std::string text = command;
    char* arguments[] = {shell, dash_c, text.data(), nullptr};
    const int spawned = ::posix_spawn(&pid, shell, &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_ends[0]);
    if (spawned != 0) {
        ::close(pipe_ends[1]);
        // With -1 here, close() finds no child to wait for.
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
        // "|lpr -P x" gives the command "lpr -P x"; a value without the bar is taken as a path,
        // with no test that it can be written.
        if (text.front() == '|') return {PrinterTarget::Kind::command, text.substr(1)};
        return {PrinterTarget::Kind::path, text};
    }
    for (const char* device : default_devices) {
        // Port 1 tries /dev/usb/lp0, then /dev/lp0; the first writable one wins.
        const std::string path = device + std::to_string(port - 1);
        if (::access(path.c_str(), W_OK) == 0) return {PrinterTarget::Kind::path, path};
    }
    return {};
}

PrinterStatus printer_status_of_errno(int error_number) {
    for (const auto& row : errno_statuses) {
        if (row.error_number == error_number) return row.status;
    }
    return PrinterStatus::other_failure;
}

PrinterPort::~PrinterPort() {
    close();
}

PrinterStatus PrinterPort::open() {
    switch (target_.kind) {
        case PrinterTarget::Kind::none:
            return PrinterStatus::unavailable;
        case PrinterTarget::Kind::path: {
            // The path may name a plain file: it is created when absent and added to when present.
            fd_ = ::open(target_.where.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            if (fd_ >= 0) return PrinterStatus::ok;
            // A port that cannot be opened is one the machine lacks, unless the device says why.
            const PrinterStatus status = printer_status_of_errno(errno);
            return status == PrinterStatus::other_failure ? PrinterStatus::unavailable : status;
        }
        case PrinterTarget::Kind::command:
            fd_ = start_command(target_.where, command_);
            // Success means only that the shell started. A command the shell cannot find shows up
            // later, as a non-zero exit status in close().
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
    // A write may take only part of the bytes: if 4 of 10 go out, the next turn offers the other
    // 6. After an error, what was already written stays sent.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return printer_status_of_errno(errno);
        if (written == 0) return PrinterStatus::other_failure;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return PrinterStatus::ok;
}

PrinterStatus PrinterPort::close() {
    PrinterStatus status = PrinterStatus::ok;
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && errno != EINTR) status = printer_status_of_errno(errno);
        fd_ = -1;
    }
    if (command_ > 0) {
        const pid_t pid = command_;
        // Cleared before the wait, so that a second close, such as the destructor's, does not wait
        // for the same child again.
        command_ = -1;
        int wait_status = 0;
        pid_t ended = 0;
        // The pipe is closed by now, so the command can reach end of input and finish. Polling
        // every 10 ms up to 5000 ms keeps a stuck command from blocking the program for good.
        for (int waited_ms = 0; waited_ms <= command_wait_ms; waited_ms += 10) {
            ended = ::waitpid(pid, &wait_status, WNOHANG);
            if (ended != 0 && !(ended < 0 && errno == EINTR)) break;
            sleep_ns(command_poll_ns);
        }
        if (ended == 0) return PrinterStatus::not_ready;
        if (ended < 0 || !WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
            return PrinterStatus::other_failure;
        }
    }
    return status;
}

}  // namespace zentu::host
