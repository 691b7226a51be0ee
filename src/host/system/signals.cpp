// The program's signal handlers and what each one asks the program to do.

#include "host/system/signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <utility>

namespace zentu::host {

namespace {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<StoppableSession*>::is_always_lock_free);

// What the handlers leave for the program.
std::atomic<int> ending_signal{0};
std::atomic<bool> redraw_requested{false};
std::atomic<StoppableSession*> held_terminal{nullptr};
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
    StoppableSession* terminal = held_terminal.load();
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

/// A crash signal: the terminal is given back, then the signal takes its default action. Raised
/// again, it is delivered once this handler returns; a fault would only come again.
void on_crash_signal(int signal_number, siginfo_t*, void*) {
    if (StoppableSession* terminal = held_terminal.load()) terminal->restore_from_signal();
    const struct sigaction default_action = action_of(SIG_DFL);
    // Cannot fail for a valid signal; were it refused, the raise would only come back here.
    if (::sigaction(signal_number, &default_action, nullptr) != 0) ::_exit(128 + signal_number);
    ::raise(signal_number);
}

/// What the program does with a signal.
enum class Answer {
    end,     ///< the flag of an end from outside
    crash,   ///< the terminal given back, then the default action
    stop,    ///< the terminal given back around the stop
    redraw,  ///< a redraw request
    ignore,  ///< ignored, and left ignored at the removal
    /// the default action even when found ignored, and left so at the removal: a child's exit
    /// status is kept for the program's wait (SIGCHLD ignored would make the kernel drop it)
    keep_child_status,
};

struct Disposition {
    int signal_number;
    Answer answer;
};

/// Every signal the program answers but the real-time ones, which are ends from outside too.
const std::array fixed_dispositions{
    Disposition{SIGTERM, Answer::end},     Disposition{SIGHUP, Answer::end},
    Disposition{SIGINT, Answer::end},      Disposition{SIGQUIT, Answer::end},
    Disposition{SIGUSR1, Answer::end},     Disposition{SIGUSR2, Answer::end},
    Disposition{SIGALRM, Answer::end},     Disposition{SIGVTALRM, Answer::end},
    Disposition{SIGPROF, Answer::end},     Disposition{SIGXCPU, Answer::end},
    Disposition{SIGPWR, Answer::end},      Disposition{SIGSTKFLT, Answer::end},
    Disposition{SIGIO, Answer::end},       Disposition{SIGSEGV, Answer::crash},
    Disposition{SIGBUS, Answer::crash},    Disposition{SIGILL, Answer::crash},
    Disposition{SIGFPE, Answer::crash},    Disposition{SIGABRT, Answer::crash},
    Disposition{SIGTRAP, Answer::crash},   Disposition{SIGSYS, Answer::crash},
    Disposition{SIGTSTP, Answer::stop},    Disposition{SIGCONT, Answer::redraw},
    Disposition{SIGWINCH, Answer::redraw}, Disposition{SIGPIPE, Answer::ignore},
    Disposition{SIGXFSZ, Answer::ignore},  Disposition{SIGCHLD, Answer::keep_child_status},
};

/// Calls `visit` with every disposition the program sets, the real-time signals last.
template <class Visit>
bool for_each_disposition(const Visit& visit) {
    for (const Disposition& disposition : fixed_dispositions) {
        if (!visit(disposition)) return false;
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        if (!visit(Disposition{signal_number, Answer::end})) return false;
    }
    return true;
}

struct sigaction action_for(Answer answer) {
    switch (answer) {
        case Answer::end:
            return action_of(on_ending_signal);
        case Answer::crash: {
            struct sigaction action {};
            action.sa_sigaction = on_crash_signal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_SIGINFO;
            return action;
        }
        case Answer::stop:
            return action_of(on_stop);
        case Answer::redraw:
            return action_of(on_redraw_signal);
        case Answer::ignore:
            break;
        case Answer::keep_child_status:
            return action_of(SIG_DFL);
    }
    return action_of(SIG_IGN);
}

bool same_handler(const struct sigaction& a, const struct sigaction& b) {
    const bool a_info = (a.sa_flags & SA_SIGINFO) != 0;
    if (a_info != ((b.sa_flags & SA_SIGINFO) != 0)) return false;
    return a_info ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler;
}

bool ignored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

/// A signal whose disposition the installation changed, and what it found there.
struct Taken {
    bool taken = false;
    Answer answer = Answer::end;
    struct sigaction found {};
};
std::array<Taken, NSIG> taken_signals{};
bool installed = false;

/// Puts back what was found for every signal taken, unless it stays as set or its handler has
/// been replaced since.
void put_back_found() {
    for (std::size_t signal_number = 1; signal_number < taken_signals.size(); ++signal_number) {
        Taken& taken = taken_signals[signal_number];
        if (!std::exchange(taken.taken, false) || taken.answer == Answer::ignore ||
            taken.answer == Answer::keep_child_status)
            continue;
        const int number = static_cast<int>(signal_number);
        struct sigaction now {};
        if (::sigaction(number, nullptr, &now) != 0 || !same_handler(now, action_for(taken.answer)))
            continue;
        if (::sigaction(number, &taken.found, nullptr) != 0) {
            // An action read from the host a moment ago is always taken back.
        }
    }
}

/// Sets the answer of `disposition` unless its signal is found ignored (SIGCHLD is taken even
/// then); false when the host refuses.
bool take(const Disposition& disposition) {
    struct sigaction found {};
    if (::sigaction(disposition.signal_number, nullptr, &found) != 0) return false;
    if (ignored(found) && disposition.answer != Answer::keep_child_status) return true;
    const struct sigaction action = action_for(disposition.answer);
    if (::sigaction(disposition.signal_number, &action, nullptr) != 0) return false;
    taken_signals[static_cast<std::size_t>(disposition.signal_number)] = {true, disposition.answer,
                                                                          found};
    return true;
}

}  // namespace

bool install_signal_handlers(StoppableSession* terminal) {
    held_terminal.store(terminal);
    if (installed) return true;
    if (wake_pipe().read_end < 0 || !for_each_disposition(take)) {
        put_back_found();
        held_terminal.store(nullptr);
        return false;
    }
    installed = true;
    return true;
}

void remove_signal_handlers() {
    if (!installed) return;
    put_back_found();
    held_terminal.store(nullptr);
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

}  // namespace zentu::host
