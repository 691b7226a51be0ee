// The program's signal handlers, each case in a child process of its own: an ending signal's flag
// stays set for the rest of a process, and a stop stops the whole process.

#include "host/signals.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace zentu::host {
namespace {

bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

/// What a child found wrong, as its exit code: 0 when everything held.
using ChildCheck = std::function<int()>;

/// Runs `check` in a child process in a process group of its own (so that a stop stops it);
/// continues it each time it stops. The child's exit code, or -1 when it did not exit.
int run_in_child(const ChildCheck& check, int* stops = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        // The wake pipe, if the test process has made it, is shared with it: what earlier tests
        // left there goes, and so does what this child leaves.
        drain_wake_fd();
        const int found = check();
        drain_wake_fd();
        ::_exit(found);
    }
    int status = 0;
    for (;;) {
        if (::waitpid(child, &status, WUNTRACED) != child) return -1;
        if (!WIFSTOPPED(status)) break;
        if (stops != nullptr && WSTOPSIG(status) == SIGTSTP) ++*stops;
        ::kill(child, SIGCONT);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Signals, AnEndFromOutsideIsAFlagAndAWake) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        const int found = run_in_child([signal_number] {
            if (!install_signal_handlers(nullptr)) return 1;
            if (termination_signal() || readable(wake_fd())) return 2;
            ::raise(signal_number);
            if (termination_signal() != signal_number) return 3;
            if (!readable(wake_fd())) return 4;
            // The first signal is the one that counts; no redraw is asked for.
            ::raise(signal_number == SIGTERM ? SIGHUP : SIGTERM);
            if (termination_signal() != signal_number) return 5;
            if (take_redraw_request()) return 6;
            return 0;
        });
        EXPECT_EQ(found, 0) << strsignal(signal_number);
    }
}

TEST(Signals, ResizeAndContinueAskForARedrawAndSigpipeIsIgnored) {
    const int found = run_in_child([] {
        if (!install_signal_handlers(nullptr)) return 1;
        for (const int signal_number : {SIGWINCH, SIGCONT}) {
            drain_wake_fd();
            ::raise(signal_number);
            if (!readable(wake_fd())) return 2;
            if (!take_redraw_request() || take_redraw_request()) return 3;
        }
        // A write to a pipe without a reader answers EPIPE and the program goes on.
        int ends[2];
        if (::pipe(ends) != 0) return 4;
        ::close(ends[0]);
        const char byte = 0;
        if (::write(ends[1], &byte, 1) != -1 || errno != EPIPE) return 5;
        if (termination_signal()) return 6;
        return 0;
    });
    EXPECT_EQ(found, 0);
}

TEST(Signals, RemovingPutsBackWhatWasFoundButSigpipeStaysIgnored) {
    const int found = run_in_child([] {
        const auto handler_of = [](int signal_number) {
            struct sigaction action {};
            ::sigaction(signal_number, nullptr, &action);
            return action.sa_handler;
        };
        ::signal(SIGQUIT, SIG_IGN);
        if (!install_signal_handlers(nullptr)) return 1;
        if (handler_of(SIGQUIT) == SIG_IGN || handler_of(SIGTERM) == SIG_DFL) return 2;
        if (handler_of(SIGPIPE) != SIG_IGN) return 3;
        remove_signal_handlers();
        if (handler_of(SIGQUIT) != SIG_IGN) return 4;
        for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGTSTP, SIGCONT, SIGWINCH})
            if (handler_of(signal_number) != SIG_DFL) return 5;
        if (handler_of(SIGPIPE) != SIG_IGN) return 6;
        return 0;
    });
    EXPECT_EQ(found, 0);
}

/// A terminal that notes, in fixed storage, what the stop signal's handler asked of it.
class NotedSession final : public StoppableSession {
public:
    explicit NotedSession(bool held) : held_(held) {}
    bool restore_from_signal() override {
        note('r');
        return held_;
    }
    void take_again_from_signal() override { note('t'); }
    /// The calls in order: r for a restore, t for a take again.
    std::string_view calls() const { return {calls_.data(), count_.load()}; }

private:
    void note(char call) {
        const std::size_t at = count_.load();
        if (at < calls_.size()) calls_[at] = call;
        count_.store(at + 1);
    }

    bool held_;
    std::array<char, 8> calls_{};
    std::atomic<std::size_t> count_{0};
};

TEST(Signals, AStopGivesTheTerminalBackAndTheContinueTakesBackOnlyWhatItGave) {
    struct Row {
        const char* what;
        bool held;
        std::string_view calls;
    };
    const std::vector<Row> rows = {
        {"the program holds the terminal", true, "rt"},
        {"the orderly end gave it back already", false, "r"},
    };
    for (const Row& row : rows) {
        int stops = 0;
        const int found = run_in_child(
            [&row] {
                NotedSession session(row.held);
                if (!install_signal_handlers(&session)) return 1;
                take_redraw_request();
                // The handler runs inside the raise: the process stops there and goes on when
                // continued.
                ::raise(SIGTSTP);
                if (session.calls() != row.calls) return 2;
                if (!take_redraw_request()) return 3;
                // The stop's handler is in place again for the next stop.
                ::raise(SIGTSTP);
                if (session.calls().size() != 2 * row.calls.size()) return 4;
                remove_signal_handlers();
                return 0;
            },
            &stops);
        EXPECT_EQ(found, 0) << row.what;
        EXPECT_EQ(stops, 2) << row.what;
    }
}

}  // namespace
}  // namespace zentu::host
