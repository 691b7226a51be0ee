#pragma once
/// The one way the end-to-end tests start a program: a child process with its environment,
/// arguments, working directory, standard streams and session set up before it runs, and its end
/// waited for on a pidfd.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentu::e2e {

/// Where one of the child's standard streams comes from.
struct ChildStream {
    int fd = -1;       ///< when 0 or more: this descriptor
    std::string path;  ///< otherwise, when not empty: this file, read, or written from empty
    static ChildStream descriptor(int fd) { return {fd, {}}; }
    static ChildStream file(std::string path) { return {-1, std::move(path)}; }
};

enum class ChildSession {
    inherited,  ///< the test's session and controlling terminal
    own,        ///< a session of its own with no controlling terminal
    terminal,   ///< a session of its own on `terminal_fd`: its controlling terminal and streams
};

/// What a child runs under besides its streams, session and directory: for runs in a hostile
/// process environment. The defaults change nothing.
struct ChildConditions {
    std::optional<mode_t> umask;
    /// Resource limits (RLIMIT_*), each with its soft and hard value.
    std::vector<std::pair<int, std::uint64_t>> limits;
    /// When set, the child drops to this user and group, with no supplementary groups, once its
    /// streams are open and before it enters its directory.
    std::optional<uid_t> user;
    std::optional<gid_t> group;
    /// The program gets no descriptor but its standard streams: every other one the test process
    /// holds (its own, or one it inherited without close-on-exec) is closed at exec, so that a
    /// descriptor limit counts from 3.
    bool standard_streams_only = false;
    /// Runs last, in the directory and with the identity and limits of the program, just before
    /// it starts (to take the directory away from under it, say).
    std::function<void()> before_exec;
};

struct ChildLaunch {
    std::vector<std::string> arguments;    ///< arguments[0] is the program's path
    std::vector<std::string> environment;  ///< all of it, as NAME=value entries
    std::string working_directory;         ///< empty: the test's own
    ChildSession session = ChildSession::inherited;
    int terminal_fd = -1;  ///< for `ChildSession::terminal`
    /// Unset streams stay as the session left them (the test's own, or the terminal).
    ChildStream input;
    ChildStream output;
    ChildStream errors;
    /// The largest file the program may write (RLIMIT_FSIZE). SIGXFSZ stays at its default: the
    /// program must ignore it itself, so that a write beyond the limit answers EFBIG.
    std::optional<std::uint64_t> file_size_limit_bytes;
    /// Signals the child starts with ignored (as under nohup); every other one starts at its
    /// default action and none is blocked, whatever the test was started with.
    std::vector<int> ignored_signals;
    /// Runs in the child once its session is set, before the streams, directory and limit: it
    /// may fork the program off and end the process that stays without returning (a job).
    std::function<void()> in_child;
    ChildConditions conditions;
};

/// Exit status of a child that did not end in time.
inline constexpr int timed_out_status = -1;

/// The exit status of a wait(2) status: 128 + the signal for a child killed by one.
int exit_status_of(int wait_status);

/// Whether `pid` sleeps in poll(2) or select(2), as the program does while it waits for a key (its
/// wait channel in /proc).
bool waits_for_input(pid_t pid);

/// The test's own environment without the entries whose names `drop` picks.
std::vector<std::string> environment_without(const std::function<bool(std::string_view)>& drop);

/// A started child, killed and reaped when it is dropped still running. It writes no core file. A
/// child that cannot be set up ends with 126 (a stream, the session or the signals), 125 (the
/// directory), 124 (a limit or the identity) or 127 (the program would not run).
class ChildProcess {
public:
    explicit ChildProcess(const ChildLaunch& launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    /// Readable once the child has ended (a pidfd); -1 when the kernel has none.
    int end_fd() const { return end_fd_; }
    /// Whether the child has ended; it is reaped then and its status kept.
    bool ended();
    /// The exit status once ended (`timed_out_status` for one killed by `kill_now`).
    std::optional<int> status() const { return status_; }
    /// Whether a signal ended the child, rather than its own exit.
    bool killed_by_signal() const { return killed_by_signal_; }
    /// Waits up to `timeout_ms` for the end; the status, or nothing while the child still runs.
    std::optional<int> wait_for_end(int timeout_ms);
    /// Kills a child still running and reaps it, its status `timed_out_status`.
    void kill_now();

private:
    pid_t pid_ = -1;
    int end_fd_ = -1;
    std::optional<int> status_;
    bool killed_by_signal_ = false;
};

}  // namespace zentu::e2e
