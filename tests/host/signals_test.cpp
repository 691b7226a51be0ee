// The program's signal handlers, each case in a child process of its own: an ending signal's flag
// stays set for the rest of a process, a stop stops the whole process and a crash ends it. Each
// child sets up the dispositions it needs, whatever the tests were started with.

#include "host/system/signals.hpp"

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zentu::host {
namespace {

bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

/// What a child found wrong, as its exit code: 0 when everything held.
using ChildCheck = std::function<int()>;

/// Every signal at its default action, as the tests assume, whatever the test program was started
/// with (nohup, a shell's background job); none blocked.
void default_dispositions() {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        // The C library refuses the signals it keeps for itself.
        if (signal_number != SIGKILL && signal_number != SIGSTOP) ::signal(signal_number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

/// Runs `check` in a child process in a process group of its own (so that a stop stops it), with
/// every signal at its default action; continues it each time it stops. The child's exit code,
/// 128 + the signal that ended it, or -1 when the wait failed.
int run_in_child(const ChildCheck& check, int* stops = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        default_dispositions();
        // A child that a test makes crash leaves no core file.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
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
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// The handler of `signal_number` now, SIG_DFL or SIG_IGN included.
void (*handler_of(int signal_number))(int) {
    struct sigaction action {};
    ::sigaction(signal_number, nullptr, &action);
    return action.sa_handler;
}

/// Every signal that ends the program from outside: those whose default ends the process and that
/// are neither a crash nor answered otherwise, the first and last real-time signals among them.
std::vector<int> ending_signals() {
    return {SIGTERM, SIGHUP,  SIGINT, SIGQUIT,   SIGUSR1, SIGUSR2,  SIGALRM, SIGVTALRM,
            SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT, SIGIO,   SIGRTMIN, SIGRTMAX};
}

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

TEST(Signals, AnEndFromOutsideIsAFlagAndAWake) {
    for (const int signal_number : ending_signals()) {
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

TEST(Signals, ASignalFoundIgnoredStaysIgnored) {
    std::vector<int> signals = ending_signals();
    signals.insert(signals.end(), {SIGTSTP, SIGSEGV, SIGABRT, SIGWINCH});
    for (const int signal_number : signals) {
        int stops = 0;
        const int found = run_in_child(
            [signal_number] {
                ::signal(signal_number, SIG_IGN);
                if (!install_signal_handlers(nullptr)) return 1;
                if (handler_of(signal_number) != SIG_IGN) return 2;
                ::raise(signal_number);
                if (termination_signal() || take_redraw_request()) return 3;
                remove_signal_handlers();
                if (handler_of(signal_number) != SIG_IGN) return 4;
                return 0;
            },
            &stops);
        EXPECT_EQ(found, 0) << strsignal(signal_number);
        EXPECT_EQ(stops, 0) << strsignal(signal_number);
    }
}

TEST(Signals, ResizeAndContinueAskForARedrawAndSigpipeAndSigxfszAreIgnored) {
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
        // A write beyond the file-size limit answers EFBIG, as a full disk would refuse it.
        std::FILE* file = std::tmpfile();
        if (file == nullptr) return 6;
        const rlimit limit{1, 1};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 7;
        const char bytes[2] = {'a', 'b'};
        if (::write(::fileno(file), bytes, 2) != 1) return 8;
        if (::write(::fileno(file), bytes, 1) != -1 || errno != EFBIG) return 9;
        if (termination_signal()) return 10;
        return 0;
    });
    EXPECT_EQ(found, 0);
}

void marker_handler(int) {}
void marker_fault_handler(int, siginfo_t*, void*) {}

TEST(Signals, RemovingPutsBackWhatWasFoundButSigpipeAndSigxfszStayIgnored) {
    const int found = run_in_child([] {
        // A handler found is replaced while installed and comes back at the removal.
        ::signal(SIGQUIT, marker_handler);
        if (!install_signal_handlers(nullptr)) return 1;
        if (handler_of(SIGQUIT) == marker_handler || handler_of(SIGTERM) == SIG_DFL) return 2;
        if (handler_of(SIGPIPE) != SIG_IGN || handler_of(SIGXFSZ) != SIG_IGN) return 3;
        // A handler set after the installation keeps its place at the removal.
        struct sigaction marker {};
        marker.sa_sigaction = marker_fault_handler;
        sigemptyset(&marker.sa_mask);
        marker.sa_flags = SA_SIGINFO;
        if (::sigaction(SIGBUS, &marker, nullptr) != 0) return 4;
        remove_signal_handlers();
        if (handler_of(SIGQUIT) != marker_handler) return 5;
        for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGRTMIN, SIGTSTP,
                                        SIGCONT, SIGWINCH, SIGSEGV, SIGFPE, SIGABRT})
            if (handler_of(signal_number) != SIG_DFL) return 6;
        struct sigaction bus {};
        ::sigaction(SIGBUS, nullptr, &bus);
        if ((bus.sa_flags & SA_SIGINFO) == 0 || bus.sa_sigaction != marker_fault_handler) return 7;
        if (handler_of(SIGPIPE) != SIG_IGN || handler_of(SIGXFSZ) != SIG_IGN) return 8;
        return 0;
    });
    EXPECT_EQ(found, 0);
}

TEST(Signals, AChildsEndIsWaitedForEvenWhenTheProgramStartedWithSigchldIgnored) {
    const int found = run_in_child([] {
        // Ignored, the kernel would reap every child at once and keep no status for a wait.
        const auto child_exit_code = [] {
            const pid_t child = ::fork();
            if (child == 0) ::_exit(7);
            int status = 0;
            if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
            return WEXITSTATUS(status);
        };
        ::signal(SIGCHLD, SIG_IGN);
        if (!install_signal_handlers(nullptr)) return 1;
        if (child_exit_code() != 7) return 2;
        remove_signal_handlers();
        if (child_exit_code() != 7) return 3;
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

/// A terminal that tells through a pipe when a handler gives it back: a crashed child keeps
/// nothing.
class ReportingSession final : public StoppableSession {
public:
    explicit ReportingSession(int report_fd) : report_fd_(report_fd) {}
    bool restore_from_signal() override {
        [[maybe_unused]] const auto written = ::write(report_fd_, "r", 1);
        return true;
    }
    void take_again_from_signal() override {}

private:
    int report_fd_;
};

/// A division that the processor itself refuses: kept out of the sanitizer's checks and out of the
/// optimiser's reach, so that a zero divisor really traps.
__attribute__((noinline, no_sanitize("undefined"))) int divide_on_the_processor(int dividend,
                                                                                int divisor) {
    volatile int left = dividend;
    volatile int right = divisor;
    return left / right;
}

/// Where a quotient goes, so that the division is not left out.
volatile int quotient = 0;

__attribute__((noinline, no_sanitize("undefined"))) void write_through_null() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

TEST(Signals, ACrashGivesTheTerminalBackAndThenTakesTheDefaultAction) {
    struct Row {
        std::string what;
        int signal_number;
        std::function<void()> crash;
    };
    std::vector<Row> rows;
    for (const int signal_number : crash_signals)
        rows.push_back(
            {strsignal(signal_number), signal_number, [signal_number] { ::raise(signal_number); }});
    rows.push_back(
        {"a division by zero", SIGFPE, [] { quotient = divide_on_the_processor(1, 0); }});
    rows.push_back({"a write through a null pointer", SIGSEGV, write_through_null});
    rows.push_back({"abort", SIGABRT, [] { std::abort(); }});
    for (const Row& row : rows) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const int found = run_in_child([&row, &ends] {
            ::close(ends[0]);
            ReportingSession session(ends[1]);
            if (!install_signal_handlers(&session)) return 1;
            row.crash();
            return 2;
        });
        ::close(ends[1]);
        std::string given_back;
        char byte = 0;
        while (::read(ends[0], &byte, 1) == 1) given_back += byte;
        ::close(ends[0]);
        EXPECT_EQ(found, 128 + row.signal_number) << row.what;
        EXPECT_EQ(given_back, "r") << row.what;
    }
}

}  // namespace
}  // namespace zentu::host
