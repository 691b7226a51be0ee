#pragma once
/// The one owner of the program's signal dispositions: every handler is set and put back here.
/// Handlers only set lock-free flags, write bytes fixed beforehand and wake the one wake pipe:
/// - every catchable signal whose default ends the process and that the program does not answer
///   otherwise (SIGTERM, SIGHUP, SIGINT sent by another process, SIGQUIT, SIGUSR1, SIGALRM, the
///   real-time signals, ...) is an end from outside: a flag that the program reads at its waits;
/// - the crash signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) give the
///   terminal back and then take their default action;
/// - SIGTSTP gives the terminal back and stops; on continuing it takes the terminal again and asks
///   for a redraw, as SIGCONT alone (after a SIGSTOP) and SIGWINCH do;
/// - SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe answers EPIPE and a write beyond
///   the file-size limit EFBIG instead of ending the program;
/// - a signal found ignored at installation (nohup, `trap '' HUP`) stays ignored, but SIGCHLD,
///   which takes its default action: ignored, it would make the kernel drop a printer command's
///   exit status before the program waits for it;
/// - a handler that someone sets after the installation keeps its place at the removal.
/// The host's threads block the asynchronous signals (`start_worker_thread`), so these handlers
/// run on the main thread, beside nothing but the code they interrupt.

#include <csignal>
#include <optional>

#include "host/system/terminal_session.hpp"

namespace zentu::host {

/// Installs the handlers, keeping the dispositions found. `terminal` (may be null) is given back
/// on SIGTSTP and on a crash signal and taken again on SIGCONT; it must outlive the handlers
/// (`remove_signal_handlers`).
/// False, with every disposition as found, when the host refuses one of them or gives no wake
/// pipe. A second call only changes the terminal.
bool install_signal_handlers(StoppableSession* terminal);

/// Puts the dispositions found at installation back where the handler set is still in place (a
/// handler set since keeps its own); SIGPIPE and SIGXFSZ stay ignored and SIGCHLD at its
/// default (a printer command may still be closing, a write may still meet the limit).
void remove_signal_handlers();

/// The signal that asked the program to end, once one has arrived.
std::optional<int> termination_signal();

/// Sets the redraw request and wakes the wake pipe.
void request_redraw();
/// True once after each change of the terminal's size, continue or `request_redraw`.
bool take_redraw_request();

/// The wake pipe's reading end: readable after an ending signal or a redraw request; -1 when the
/// host gives no pipe.
int wake_fd();
/// Empties the wake pipe. A waiter that woke empties it and then reads the flags, so that no wake
/// is lost.
void drain_wake_fd();

}  // namespace zentu::host
