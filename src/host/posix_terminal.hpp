#pragma once
/// The real terminal: a tty driven through termios, ioctl and escape sequences.

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/terminal.hpp"
#include "host/terminal_session.hpp"

namespace zentu::host {

/// Output goes to the screen's tty; keys and query replies come from the input tty, which is
/// also the one put in raw mode and the one the queries and the kitty keyboard flags go to.
/// A SIGWINCH handler (installed by the first instance, one instance at a time) turns a size
/// change into a redraw request.
class PosixTerminal final : public Terminal, public TerminalSession {
public:
    /// Output to standard output when it is a tty, otherwise to standard input's tty (for the line
    /// editor's echo); input from standard input when it is a tty, otherwise from standard
    /// output's tty device opened for it. Null when neither standard stream is a tty.
    static std::unique_ptr<PosixTerminal> open_standard();

    /// A terminal on descriptors that stay owned by the caller; `input_fd` may be -1 (no input).
    PosixTerminal(int input_fd, int output_fd);
    ~PosixTerminal() override;
    PosixTerminal(const PosixTerminal&) = delete;
    PosixTerminal& operator=(const PosixTerminal&) = delete;

    /// One write(2) call per call, finished when partial; after a hang-up the bytes are dropped.
    void write(std::string_view bytes) override;
    /// TIOCGWINSZ of the output tty; a zero or unreadable row count counts as 25 rows and a zero
    /// or unreadable column count as 80 columns.
    TerminalSize size() override;
    bool take_redraw_request() override;
    /// CSI 6n and DA1, then waits up to 300 ms for the replies; needs raw mode. Other bytes that
    /// arrive meanwhile are kept for `take_pending_input`. The first call also asks for the kitty
    /// keyboard protocol (CSI ? u before the DA1); when the terminal answers, the program's flags
    /// are pushed (CSI > 27 u) and stay pushed in raw mode.
    std::optional<TerminalPosition> query_cursor() override;
    /// The terminal answered the kitty keyboard query: its flags are pushed while in raw mode.
    bool kitty_keyboard() const { return kitty_supported_; }
    /// The last query stopped waiting with neither the cursor report nor the DA1 reply: the
    /// report may still arrive among the keys.
    bool cursor_report_outstanding() const { return cursor_report_outstanding_; }

    /// Saves the input tty's modes, puts it in raw mode (no echo, no line editing, no signals
    /// from keys, no flow control, no CR/NL translation, output unprocessed, reads that never
    /// block) and turns autowrap off. False when the input tty's modes cannot be set.
    bool enter_raw();
    /// Pops the kitty keyboard flags, puts back the scroll region, rendition, cursor shape,
    /// autowrap, cursor visibility and the saved modes; does nothing when nothing is to be put
    /// back. `enter_raw` pushes the kitty flags again.
    void restore() override;
    /// `restore` for a signal handler: only write(2) and tcsetattr, errno kept.
    void restore_from_signal();

    /// Sets the redraw request and wakes `wake_fd` (async-signal-safe, for SIGCONT).
    void request_redraw();
    /// Wakes `wake_fd` without a redraw request (async-signal-safe, for an ending signal).
    void wake();
    /// Readable after a redraw request; `take_redraw_request` empties it.
    int wake_fd() const;

    /// Bytes read while waiting for query replies that were not replies (keys typed meanwhile).
    std::string take_pending_input();
    /// The input tty's erase character (termios VERASE) as found, 0x7F when unknown.
    std::uint8_t erase_byte() const;

    /// The tty that keys come from, -1 when there is none.
    int input_fd() const { return input_fd_; }
    int output_fd() const { return output_fd_; }

private:
    void put_back(bool from_signal);
    void push_kitty_flags();

    int input_fd_;
    int output_fd_;
    int query_fd_;  ///< the input tty when it is writable, otherwise the output
    int owned_input_fd_ = -1;
    int owned_output_fd_ = -1;
    termios saved_modes_{};
    std::atomic<bool> modes_saved_{false};
    std::atomic<bool> sequences_sent_{false};
    std::atomic<bool> kitty_pushed_{false};
    bool kitty_queried_ = false;
    bool kitty_supported_ = false;
    bool cursor_report_outstanding_ = false;
    std::string pending_input_;
};

}  // namespace zentu::host
