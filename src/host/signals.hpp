#pragma once
/// Signals as a Linux program meets them, turned into what the program acts on: an end from
/// outside (SIGTERM, SIGHUP, SIGINT sent by another process, SIGQUIT) is a flag the program reads
/// at its waits; SIGTSTP and SIGCONT give the terminal back and take it again with a redraw;
/// SIGPIPE never kills the program (a failed write answers EPIPE instead).

#include <optional>

namespace zentu::host {

class PosixTerminal;

/// Installs the handlers. `terminal` (may be null) is given back on SIGTSTP and taken again on
/// SIGCONT; it must outlive the handlers (`remove_signal_handlers`).
void install_signal_handlers(PosixTerminal* terminal);

/// Puts the dispositions found at installation back.
void remove_signal_handlers();

/// The signal that asked the program to end, once one has arrived.
std::optional<int> termination_signal();

/// A descriptor that becomes readable when an ending signal arrives (for waits that poll).
int termination_wake_fd();

}  // namespace zentu::host
