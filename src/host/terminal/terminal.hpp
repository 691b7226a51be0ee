#pragma once
/// The terminal that stands in for the PC's screen: a byte sink with a size and a cursor query.

#include <optional>
#include <string_view>

namespace zentu::host {

struct TerminalSize {
    int rows = 25;
    int columns = 80;
    friend constexpr bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

struct TerminalPosition {
    int row = 1;
    int column = 1;
    friend constexpr bool operator==(const TerminalPosition&, const TerminalPosition&) = default;
};

class Terminal {
public:
    virtual ~Terminal() = default;
    /// Sends the bytes with one write (retried only to finish a partial write).
    virtual void write(std::string_view bytes) = 0;
    /// The terminal's size now.
    virtual TerminalSize size() = 0;
    /// True once after each change of size (SIGWINCH) or other loss of what the terminal shows.
    virtual bool take_redraw_request() = 0;
    /// Asks the terminal where its cursor is; empty when it does not answer in time.
    virtual std::optional<TerminalPosition> query_cursor() = 0;
};

}  // namespace zentu::host
