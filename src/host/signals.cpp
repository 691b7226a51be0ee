// The program's signal handlers and what each one asks the program to do.

#include "host/signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>

namespace zentu::host {

namespace {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<StoppableSession*>::is_always_lock_free);

// What the handlers leave for the program.
std::atomic<int> ending_signal{0};
std::atomic<bool> redraw_requested{false};
std::atomic<StoppableSession*> stopping_terminal{nullptr};
/// The wake pipe's writing end, as the handlers read it.
std::atomic<int> wake_write_end{-1};

struct WakePipe {
    int read_end = -1;
    int write_end = -1;
};

/// The wake pipe, made on first use (never in a handler); both ends non-blocking.
const WakePipe& wake_pipe() {
    static const WakePipe pipe = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return WakePipe{};
        wake_write_end.store(ends[1]);
        return WakePipe{ends[0], ends[1]};
    }();
    return pipe;
}

/// The one writer of the wake pipe.
void wake() {
    const int fd = wake_write_end.load();
    if (fd < 0) return;
    const int saved_errno = errno;
    const char byte = 1;
    if (::write(fd, &byte, 1) < 0) {
        // A full pipe already wakes the waiter.
    }
    errno = saved_errno;
}

void note_redraw() {
    redraw_requested.store(true);
    wake();
}

void on_ending_signal(int signal_number) {
    int none = 0;
    ending_signal.compare_exchange_strong(none, signal_number);
    wake();
}

/// SIGWINCH, and SIGCONT without a stop of the program's own (a SIGSTOP from outside): the
/// terminal may show anything now.
void on_redraw_signal(int) {
    note_redraw();
}

struct sigaction action_of(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return action;
}

/// SIGTSTP: give the terminal back, stop as the default action stops, and on continuing take the
/// terminal again, but only when the stop gave it back: after the orderly end has put it back it
/// stays the shell's. Each step of the stop is taken only when the one before it worked, so that
/// the handler never raises itself.
void on_stop(int) {
    const int saved_errno = errno;
    StoppableSession* terminal = stopping_terminal.load();
    const bool held = terminal != nullptr && terminal->restore_from_signal();
    const struct sigaction default_action = action_of(SIG_DFL);
    if (::sigaction(SIGTSTP, &default_action, nullptr) == 0) {
        sigset_t stop_set;
        sigemptyset(&stop_set);
        sigaddset(&stop_set, SIGTSTP);
        if (::pthread_sigmask(SIG_UNBLOCK, &stop_set, nullptr) == 0) ::raise(SIGTSTP);
        // Continued.
        const struct sigaction stop_action = action_of(on_stop);
        if (::sigaction(SIGTSTP, &stop_action, nullptr) != 0) {
            // Cannot fail for a valid signal and handler; nothing could be reported from here.
        }
    }
    if (held) terminal->take_again_from_signal();
    note_redraw();
    errno = saved_errno;
}

struct Disposition {
    int signal_number;
    void (*handler)(int);
};

const std::array dispositions{
    Disposition{SIGTERM, on_ending_signal},  Disposition{SIGHUP, on_ending_signal},
    Disposition{SIGINT, on_ending_signal},   Disposition{SIGQUIT, on_ending_signal},
    Disposition{SIGTSTP, on_stop},           Disposition{SIGCONT, on_redraw_signal},
    Disposition{SIGWINCH, on_redraw_signal}, Disposition{SIGPIPE, SIG_IGN},
};

std::array<struct sigaction, dispositions.size()> found_actions{};
bool installed = false;

/// Puts back the actions found for the first `count` dispositions.
void put_back_found(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (dispositions[i].signal_number == SIGPIPE) continue;
        if (::sigaction(dispositions[i].signal_number, &found_actions[i], nullptr) != 0) {
            // An action read from the host a moment ago is always taken back.
        }
    }
}

}  // namespace

bool install_signal_handlers(StoppableSession* terminal) {
    stopping_terminal.store(terminal);
    if (installed) return true;
    if (wake_pipe().read_end < 0) return false;
    for (std::size_t i = 0; i < dispositions.size(); ++i) {
        const struct sigaction action = action_of(dispositions[i].handler);
        if (::sigaction(dispositions[i].signal_number, &action, &found_actions[i]) != 0) {
            put_back_found(i);
            stopping_terminal.store(nullptr);
            return false;
        }
    }
    installed = true;
    return true;
}

void remove_signal_handlers() {
    if (!installed) return;
    put_back_found(dispositions.size());
    stopping_terminal.store(nullptr);
    installed = false;
}

std::optional<int> termination_signal() {
    const int signal_number = ending_signal.load();
    if (signal_number == 0) return std::nullopt;
    return signal_number;
}

void request_redraw() {
    wake_pipe();
    note_redraw();
}

bool take_redraw_request() {
    return redraw_requested.exchange(false);
}

int wake_fd() {
    return wake_pipe().read_end;
}

void drain_wake_fd() {
    const int fd = wake_fd();
    if (fd < 0) return;
    std::array<char, 64> bytes{};
    while (::read(fd, bytes.data(), bytes.size()) > 0) {
    }
}

bool set_fault_handler(int signal_number, FaultHandler handler, int extra_flags,
                       struct sigaction& found) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | extra_flags;
    return ::sigaction(signal_number, &action, &found) == 0;
}

bool put_back_action(int signal_number, const struct sigaction& action) {
    return ::sigaction(signal_number, &action, nullptr) == 0;
}

}  // namespace zentu::host
