#pragma once
/// What the start-up changes on the real terminal and the orderly end puts back.

namespace zentu::host {

class TerminalSession {
public:
    virtual ~TerminalSession() = default;
    /// Gives the terminal back as it was found (modes, cursor, colours); safe to call twice.
    virtual void restore() = 0;
};

/// The same session as the signal handlers see it: given back before the program stops or dies by
/// a crash signal, taken again when it continues. Both are async-signal-safe: they allocate
/// nothing, write bytes fixed beforehand, never wait long and keep errno.
class StoppableSession {
public:
    virtual ~StoppableSession() = default;
    /// `TerminalSession::restore`; true when anything was given back (the program held the
    /// terminal), false when it had been given back already.
    virtual bool restore_from_signal() = 0;
    /// Takes the terminal again as the start took it: raw mode and the program's sequences.
    virtual void take_again_from_signal() = 0;
};

}  // namespace zentu::host
