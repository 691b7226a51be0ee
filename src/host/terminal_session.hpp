#pragma once
/// What the start-up changes on the real terminal and the orderly end puts back.

namespace zentu::host {

class TerminalSession {
public:
    virtual ~TerminalSession() = default;
    /// Gives the terminal back as it was found (modes, cursor, colours); safe to call twice.
    virtual void restore() = 0;
};

}  // namespace zentu::host
