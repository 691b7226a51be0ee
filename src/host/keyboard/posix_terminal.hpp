#pragma once
/// The real terminal: a tty driven through termios, ioctl and escape sequences.

#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/system/terminal_session.hpp"
#include "host/terminal/terminal.hpp"

namespace zentu::host {

/// Output goes to the screen's tty; keys and query replies come from the input tty, which is
/// also the one put in raw mode and the one the queries and the kitty keyboard flags go to.
/// Redraw requests and wakes are the signal handlers' (`signals`): a size change, a continue.
class PosixTerminal final : public Terminal, public TerminalSession, public StoppableSession {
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
    /// CSI 6n and DA1, then waits up to 150 ms for the replies; needs raw mode. Other bytes that
    /// arrive meanwhile are kept for `take_pending_input`. The first call also asks for the kitty
    /// keyboard protocol (CSI ? u) and for modifyOtherKeys (CSI ? 4 m) before the DA1; when the
    /// terminal answers the first, the program's flags are pushed (CSI > 27 u) and stay pushed
    /// in raw mode. Replies that come after the wait are the keyboard's to recognise.
    std::optional<TerminalPosition> query_cursor() override;
    /// The terminal answered the kitty keyboard query: its flags are pushed while in raw mode.
    bool kitty_keyboard() const { return kitty_supported_; }
    /// The kitty keyboard query's answer came after `query_cursor` stopped waiting: the flags
    /// are pushed as if it had come in time. Nothing before the query has been asked.
    void take_kitty_keyboard();
    /// The modifyOtherKeys level the terminal reported in time, 0 when it did not.
    int modify_other_keys() const { return modify_other_keys_; }
    /// The last query stopped waiting with neither the cursor report nor the DA1 reply: the
    /// report may still arrive among the keys.
    bool cursor_report_outstanding() const { return cursor_report_outstanding_; }

    /// Saves the input tty's modes, puts it in raw mode (no echo, no line editing, no signals
    /// from keys, no flow control, no CR/NL translation, output unprocessed, reads that never
    /// block) and turns autowrap off. False when the input tty's modes cannot be set.
    bool enter_raw();
    /// Pops the kitty keyboard flags, turns keypad transmit off, puts back the scroll region,
    /// rendition, cursor shape, autowrap, cursor visibility and the saved modes; does nothing when
    /// nothing is to be put back. `enter_raw` pushes the kitty flags again. After a pop the key
    /// releases that the terminal encoded before it are read and dropped
    /// (`discard_key_releases`), so that none reaches the shell.
    void restore() override;
    /// `restore` for a signal handler: the same bytes, fixed beforehand, through
    /// `write_from_signal`, and tcsetattr; errno kept.
    bool restore_from_signal() override;
    /// `enter_raw` for a signal handler, after a stop: the same bytes and modes, nothing
    /// allocated; errno kept.
    void take_again_from_signal() override;

    /// Sets the redraw request and wakes `wake_fd`.
    void request_redraw();
    /// The signal handlers' wake pipe: readable after a redraw request or an ending signal. A
    /// waiter that wakes empties it.
    int wake_fd() const;

    /// Keypad transmit, as the terminal's description gives it: `on` (smkx) goes to the input tty
    /// with the start's bytes, `off` (rmkx) with every restore, from the stop signal's handler
    /// too. Both or neither: an empty one, or one longer than `max_keypad_bytes`, leaves keypad
    /// transmit alone. Set before `enter_raw`.
    void set_keypad_transmit(std::string_view on, std::string_view off);
    static constexpr std::size_t max_keypad_bytes = 32;

    /// Bytes read while waiting for query replies that were not replies (keys typed meanwhile).
    std::string take_pending_input();
    /// The input tty's erase character (termios VERASE) as found, 0x7F when unknown.
    std::uint8_t erase_byte() const;

    /// The tty that keys come from, -1 when there is none.
    int input_fd() const { return input_fd_; }
    int output_fd() const { return output_fd_; }

private:
    /// Sends a setting's bytes unless it is made already.
    void make(std::size_t setting, bool from_signal);
    bool take(bool from_signal);
    /// Undoes what is made, the last first; true when anything was.
    bool give_back(bool from_signal);
    void send(bool to_query_tty, std::string_view bytes, bool from_signal);
    /// Asks for the device attributes and drops the input up to their reply, at most 500 ms;
    /// async-signal-safe.
    void discard_key_releases(bool from_signal);
    void make_keypad_transmit(bool from_signal);
    /// True when keypad transmit was on.
    bool undo_keypad_transmit(bool from_signal);

    int input_fd_;
    int output_fd_;
    int query_fd_;  ///< the input tty when it is writable, otherwise the output
    int owned_input_fd_ = -1;
    int owned_output_fd_ = -1;
    termios saved_modes_{};
    // Read and changed by the stop and crash signals' handlers too.
    std::atomic<bool> modes_saved_{false};
    std::atomic<unsigned> made_{0};  ///< bit n: setting n is made (the start's bytes, kitty flags)
    std::atomic<bool> kitty_supported_{false};
    bool kitty_queried_ = false;
    int modify_other_keys_ = 0;
    bool cursor_report_outstanding_ = false;
    std::string pending_input_;
    // Fixed before the signal handlers may send them.
    std::array<char, max_keypad_bytes> keypad_on_{};
    std::array<char, max_keypad_bytes> keypad_off_{};
    std::size_t keypad_on_size_ = 0;
    std::size_t keypad_off_size_ = 0;
    std::atomic<bool> keypad_made_{false};
};

}  // namespace zentu::host
