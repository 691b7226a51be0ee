// The program's signal handlers and what each one asks the program to do.

#include "host/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "host/posix_terminal.hpp"

namespace zentu::host {

namespace {

constexpr std::array ending_signals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array handled_signals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGPIPE};

std::atomic<int> ending_signal{0};
std::atomic<PosixTerminal*> session_terminal{nullptr};
int wake_pipe[2] = {-1, -1};
std::array<struct sigaction, handled_signals.size()> saved_actions{};
bool installed = false;

void wake() {
    if (wake_pipe[1] < 0) return;
    const int saved_errno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

void on_ending_signal(int signal_number) {
    int none = 0;
    ending_signal.compare_exchange_strong(none, signal_number);
    wake();
    if (PosixTerminal* terminal = session_terminal.load()) terminal->wake();
}

void install_stop_handler();

/// SIGTSTP: give the terminal back, stop, and on continuing take it again and redraw. Only
/// async-signal-safe calls: write, tcsetattr, sigaction, raise.
void on_stop(int) {
    const int saved_errno = errno;
    PosixTerminal* terminal = session_terminal.load();
    if (terminal != nullptr) terminal->restore_from_signal();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(SIGTSTP, &default_action, nullptr);
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
    ::raise(SIGTSTP);
    // Continued.
    install_stop_handler();
    if (terminal != nullptr) {
        terminal->enter_raw();
        terminal->request_redraw();
    }
    errno = saved_errno;
}

/// SIGCONT without a stop of our own (a SIGSTOP from outside): the terminal may show anything.
void on_continue(int) {
    const int saved_errno = errno;
    if (PosixTerminal* terminal = session_terminal.load()) terminal->request_redraw();
    errno = saved_errno;
}

void install_action(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
}

void install_stop_handler() { install_action(SIGTSTP, on_stop); }

}  // namespace

void install_signal_handlers(PosixTerminal* terminal) {
    if (installed) return;
    session_terminal.store(terminal);
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    for (std::size_t i = 0; i < handled_signals.size(); ++i) {
        ::sigaction(handled_signals[i], nullptr, &saved_actions[i]);
    }
    for (int signal_number : ending_signals) install_action(signal_number, on_ending_signal);
    install_stop_handler();
    install_action(SIGCONT, on_continue);
    install_action(SIGPIPE, SIG_IGN);
    installed = true;
}

void remove_signal_handlers() {
    if (!installed) return;
    for (std::size_t i = 0; i < handled_signals.size(); ++i) {
        // An ignored SIGPIPE stays ignored: a printer command may still be closing.
        if (handled_signals[i] == SIGPIPE) continue;
        ::sigaction(handled_signals[i], &saved_actions[i], nullptr);
    }
    session_terminal.store(nullptr);
    installed = false;
}

std::optional<int> termination_signal() {
    const int signal_number = ending_signal.load();
    if (signal_number == 0) return std::nullopt;
    return signal_number;
}

int termination_wake_fd() { return wake_pipe[0]; }

}  // namespace zentu::host
