#pragma once
/// A pseudo-terminal whose master side is read through libvterm: a child program runs on the slave
/// side as on a real terminal, and a test reads back the cells, colours and cursor it left.

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child_process.hpp"

struct VTerm;
struct VTermScreen;

namespace zentu::e2e {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

/// A cell colour as the terminal holds it.
struct CellColour {
    enum class Kind {
        terminal_default,  ///< no colour selected (SGR 0, 39, 49)
        indexed,           ///< a palette entry (SGR 30-37, 90-97, 40-47, 100-107, 38;5;n)
        rgb,               ///< a 24-bit colour (SGR 38;2 and 48;2)
    };
    Kind kind = Kind::terminal_default;
    int index = -1;  ///< the palette entry when indexed
    Rgb rgb;         ///< the colour when rgb

    friend bool operator==(const CellColour&, const CellColour&) = default;
};

struct CellView {
    char32_t glyph = U' ';  ///< the cell's first code point; an erased cell reads as a space
    CellColour foreground;
    CellColour background;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

struct Position {
    int row = 1;  ///< 1-based
    int column = 1;
    friend constexpr bool operator==(const Position&, const Position&) = default;
};

/// How the child is started.
struct ChildSpec {
    std::vector<std::string> arguments;  ///< arguments[0] is the program's path
    /// Set in the child's environment, over the harness's defaults (TERM=xterm-256color, no
    /// COLORTERM, no NO_COLOR); an empty value takes the variable out.
    std::vector<std::pair<std::string, std::string>> environment;
    /// When not empty, the child's standard output goes to this file instead of the terminal;
    /// standard input and standard error stay on the terminal.
    std::string stdout_path;
    /// When not empty, the child starts in this directory instead of the test's own.
    std::string working_directory;
};

/// The bound on every wait for the child: a guard against a child that hangs, never the time a
/// wait is expected to take, so it is far above what a sanitized build on a busy machine needs.
inline constexpr int wait_bound_ms = 60000;

class PtyScreen {
public:
    explicit PtyScreen(int rows = 25, int columns = 80);
    ~PtyScreen();
    PtyScreen(const PtyScreen&) = delete;
    PtyScreen& operator=(const PtyScreen&) = delete;

    /// Shows bytes on the terminal before the child starts, as earlier programs would have.
    void feed(std::string_view bytes);
    /// Whether the terminal answers queries (cursor position, device attributes); on by default.
    void set_answers_queries(bool answers) { answers_queries_ = answers; }
    /// Whether the terminal answers the kitty keyboard query (CSI ? u) with flags 0, as a
    /// terminal that knows the protocol does; off by default, as libvterm knows nothing of it.
    void set_answers_kitty_query(bool answers);
    /// The modifyOtherKeys level the terminal reports to XTQMODKEYS (CSI ? 4 m) as xterm does,
    /// with CSI > 4 ; level m; no answer (as libvterm gives) when empty.
    void set_answers_modify_other_keys_query(std::optional<int> level);
    /// Bytes the terminal types right after each pop of the kitty keyboard flags (CSI < u),
    /// ahead of its answers to what follows the pop: the key releases it encoded before it read
    /// the pop.
    void set_keys_after_kitty_pop(std::string keys);
    /// The largest file the child may write (RLIMIT_FSIZE), SIGXFSZ left at its default; set
    /// before `start`.
    void set_file_size_limit(std::uint64_t bytes) { file_size_limit_bytes_ = bytes; }
    /// Signals the child starts with ignored, as under nohup; every other one starts at its
    /// default. Set before `start`.
    void set_ignored_signals(std::vector<int> signals) { ignored_signals_ = std::move(signals); }
    /// The umask, limits and identity the child starts under; set before `start`.
    void set_conditions(ChildConditions conditions) { conditions_ = std::move(conditions); }
    /// Runs the program as a shell runs a job: in a process group of its own that is the
    /// terminal's foreground group, under a parent that stays in the session and passes the
    /// program's exit status on. Only then does a stop signal stop it: the kernel drops SIGTSTP
    /// for a process group without a parent in its session. Set before `start`.
    void set_runs_as_job(bool as_job) { as_job_ = as_job; }

    /// Starts the child on the terminal; one child per PtyScreen.
    void start(const ChildSpec& child);
    /// Types bytes at the child.
    void send_keys(std::string_view keys);
    /// The child the terminal runs (the job's parent when it runs as a job); -1 before `start`.
    pid_t child_pid() const { return child_ ? child_->pid() : -1; }
    /// Whether a signal ended the child, once it has ended, rather than its own exit.
    bool child_killed_by_signal() const { return child_ && child_->killed_by_signal(); }
    /// Sends `signal_number` to the program (the job itself when it runs as a job).
    void send_signal(int signal_number);
    /// Passes the child's output to the terminal until the program is stopped (its state in
    /// /proc is T); false on timeout or when it ended.
    bool wait_for_stop(int timeout_ms = wait_bound_ms);
    /// Whether the program is stopped now.
    bool program_stopped() const;
    /// Passes the child's output to the terminal until the program sleeps in poll(2) or
    /// select(2) (its wait channel in /proc), as it does while it waits for a key; false on
    /// timeout or when it ended.
    bool wait_until_polling(int timeout_ms = wait_bound_ms);
    /// Whether the child has not ended yet (a stopped child has not).
    bool running() { return !child_ended(); }
    /// From now on types `keys` whenever `text` shows on a row, at most once per `interval_ms`.
    void answer_prompt(std::string text, std::string keys, int interval_ms = 300);
    /// Passes the child's output to the terminal until `text` shows on a row; false on timeout.
    bool wait_for_text(std::string_view text, int timeout_ms = wait_bound_ms);
    /// Passes the child's output to the terminal until `condition` holds for the screen (or the
    /// child has ended and its last output is shown); false on timeout or when it never held.
    /// The condition is looked at whenever output comes and at short intervals between, so it
    /// may also look at what the child writes elsewhere (a file).
    bool wait_until(const std::function<bool(const PtyScreen&)>& condition,
                    int timeout_ms = wait_bound_ms);
    /// Passes the child's output to the terminal until none has come for `quiet_ms`.
    void settle(int quiet_ms = 100);
    /// Passes to the terminal every byte the child has written so far, and returns once the last
    /// of them is shown: a mark written on the child's side of the terminal comes through after
    /// them. For a child that is not writing (it has ended or is stopped); false on timeout.
    bool drain(int timeout_ms = wait_bound_ms);
    /// Bytes the program has read so far, from the terminal and from files (/proc/PID/io).
    std::uint64_t program_bytes_read() const;
    /// Whether the program waits in poll(2) or select(2) with no time limit (/proc/PID/syscall):
    /// it holds no half key sequence, which it would give a time limit to end; empty when the
    /// system does not tell.
    std::optional<bool> program_waits_without_time_limit() const;
    /// Passes the child's output to the terminal until the program has read more than
    /// `bytes_read` bytes (from `program_bytes_read`) and waits with no time limit again; false
    /// on timeout or when the child ended.
    bool wait_until_input_taken(std::uint64_t bytes_read, int timeout_ms = wait_bound_ms);
    /// Resizes the terminal while the child runs (the child gets SIGWINCH).
    void resize(int rows, int columns);
    /// Passes the child's output to the terminal until the child ends and returns its exit
    /// status (128 + signal number when a signal ended it). A child still running after
    /// `timeout_ms` is killed, the test fails and `timed_out_status` is returned.
    int wait_for_exit(int timeout_ms = wait_bound_ms);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    /// All cells of a row as UTF-8, erased cells as spaces.
    std::string row_text(int row) const;
    /// `row_text` without its trailing spaces.
    std::string trimmed_row(int row) const;
    /// The rows as text, each trimmed, joined with '\n': for failure messages.
    std::string dump() const;
    char32_t glyph(int row, int column) const { return cell(row, column).glyph; }
    CellView cell(int row, int column) const;
    Position cursor() const;
    bool cursor_visible() const { return cursor_visible_; }

    /// Every byte the child wrote to the terminal.
    const std::string& output() const { return output_; }
    /// The terminal's settings now, read on the slave side (kept open by the harness).
    termios settings() const;
    /// The erase character (VERASE), as a terminal whose Backspace sends it sets it; before
    /// `start`.
    void set_erase_byte(cc_t erase);
    /// Typed bytes the program has not read yet.
    std::size_t unread_input() const;
    /// Takes the typed bytes that wait for the terminal's next reader (the shell, once the
    /// program has ended or stopped), whatever mode the program left the terminal in: they are
    /// read in raw mode and the settings put back.
    std::string take_input_left();
    /// How many times the child pushed kitty keyboard flags (CSI > flags u) and popped them
    /// (CSI < u pops one entry, CSI < n u pops n).
    int kitty_pushes() const;
    int kitty_pops() const;

private:
    void pump(int timeout_ms);
    void read_master();
    void take_input(std::string_view bytes);
    void show(std::string_view bytes);
    void answer_prompts();
    bool child_ended();
    /// Whether the child's end has been seen already.
    bool has_ended() const;

    int rows_;
    int columns_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_fd_ = -1;
    int slave_fd_ = -1;
    int mark_fd_ = -1;           ///< the child's side once more, non-blocking, for `drain`'s mark
    bool mark_pending_ = false;  ///< the mark is written and has not come through yet
    std::string held_;           ///< output that may be the start of the mark
    std::optional<ChildProcess> child_;
    pid_t program_ = -1;  ///< the child itself, or its job when it runs as a job
    bool answers_queries_ = true;
    /// Bytes the harness sends itself where `after` stands in the output, among libvterm's
    /// answers to the bytes around it.
    struct InsertedAnswer {
        std::string after;
        std::string answer;
        std::size_t matched = 0;  ///< bytes of `after` seen at the end of the output
    };
    std::vector<InsertedAnswer> inserted_answers_;
    void set_inserted_answer(std::string_view after, std::string answer);
    std::optional<std::uint64_t> file_size_limit_bytes_;
    std::vector<int> ignored_signals_;
    ChildConditions conditions_;
    bool as_job_ = false;
    bool cursor_visible_ = true;
    std::string output_;
    std::string replies_;  ///< what the terminal answered, not yet sent to the child

    struct Prompt {
        std::string text;
        std::string keys;
        int interval_ms;
        std::int64_t last_sent_ms;
    };
    std::vector<Prompt> prompts_;

    friend struct VTermCallbacks;
};

/// Appends the UTF-8 bytes of `code_point` to `out`.
void append_utf8(std::string& out, char32_t code_point);

/// A colour for messages: "indexed 4", "rgb 0000AA", "default".
std::string describe(const CellColour& colour);
void PrintTo(const CellColour& colour, std::ostream* out);
void PrintTo(const Position& position, std::ostream* out);

/// The exact settings the child could have changed: flags, control characters and speeds.
bool same_settings(const termios& a, const termios& b);

}  // namespace zentu::e2e
