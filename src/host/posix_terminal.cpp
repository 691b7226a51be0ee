// The real terminal through termios, ioctl and escape sequences.

#include "host/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <utility>

#include "host/fd_output_stream.hpp"
#include "host/key_decoder.hpp"

namespace zentu::host {

namespace {

/// Autowrap off, and Alt and Meta as an ESC before the key (xterm's modes 1036 and 1039, saved
/// first), so that xterm sends Alt-a as ESC a rather than as the character U+00E1. Terminals
/// that know neither mode ignore them.
constexpr std::string_view take_sequences = "\x1b[?7l\x1b[?1036;1039s\x1b[?1036h\x1b[?1039h";
/// Scroll region, rendition, cursor shape, autowrap and cursor visibility as a terminal starts,
/// and the Alt and Meta modes as they were saved.
// Resetting the scroll region homes the cursor, so the cursor is saved and restored around it:
// the terminal's next text goes where the program's cursor stood.
constexpr std::string_view put_back_sequences =
    "\0337\x1b[r\0338\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1036;1039r";
constexpr std::string_view cursor_query = "\x1b[6n";
constexpr std::string_view kitty_keyboard_query = "\x1b[?u";
constexpr std::string_view device_attributes_query = "\x1b[c";
constexpr std::string_view kitty_keyboard_pop = "\x1b[<u";
constexpr std::uint8_t default_erase_byte = 0x7F;
constexpr auto reply_time_limit = std::chrono::milliseconds(300);
constexpr TerminalSize fallback_size{25, 80};

// The size-change signal's state: a flag and a self-pipe whose read end wakes a waiting poll.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> redraw_requested{false};
std::array<int, 2> wake_pipe{-1, -1};
bool handler_installed = false;

void wake_waiters() {
    const int saved_errno = errno;
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        if (::write(wake_pipe[1], &byte, 1) < 0) {
            // A full pipe already wakes the waiter.
        }
    }
    errno = saved_errno;
}

void note_redraw() {
    const int saved_errno = errno;
    redraw_requested.store(true);
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        if (::write(wake_pipe[1], &byte, 1) < 0) {
            // A full pipe already wakes the waiter.
        }
    }
    errno = saved_errno;
}

void on_window_change(int) {
    note_redraw();
}

void install_window_change_handler() {
    if (handler_installed) return;
    handler_installed = true;
    if (::pipe2(wake_pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) wake_pipe = {-1, -1};
    struct sigaction action {};
    action.sa_handler = on_window_change;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

void drain_wake_pipe() {
    if (wake_pipe[0] < 0) return;
    std::array<char, 64> bytes{};
    while (::read(wake_pipe[0], bytes.data(), bytes.size()) > 0) {
    }
}

/// write(2) until done or failed, without waiting: usable in a signal handler.
void write_from_signal(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0)
            bytes.remove_prefix(static_cast<std::size_t>(written));
        else if (written < 0 && errno != EINTR)
            return;
    }
}

void clear_bits(tcflag_t& flags, tcflag_t bits) {
    flags &= ~bits;
}

/// The name of the tty on `fd` opened again with `flags`; -1 when that fails.
int reopen_tty(int fd, int flags) {
    std::array<char, 256> name{};
    if (::ttyname_r(fd, name.data(), name.size()) != 0) return -1;
    return ::open(name.data(), flags | O_NOCTTY | O_CLOEXEC);
}

bool writable(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

/// The replies found in the bytes read so far.
struct Replies {
    std::optional<TerminalPosition> cursor;
    bool kitty_keyboard = false;  ///< a kitty keyboard flags reply (CSI ? flags u) was seen
    bool finished = false;        ///< the device attributes reply, which comes last, was seen
    std::string other;            ///< every byte that belongs to no reply
};

struct ControlSequence {
    std::size_t length = 0;  ///< 0: incomplete
    char final_byte = 0;
    std::string_view parameters;
};

/// The CSI sequence at the start of `bytes` (which begins with ESC '[').
ControlSequence read_control_sequence(std::string_view bytes) {
    std::size_t i = 2;
    while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) ++i;
    const std::size_t parameters_end = i;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
    if (i >= bytes.size()) return {};
    return {i + 1, bytes[i], bytes.substr(2, parameters_end - 2)};
}

/// "row;column" with both numbers from 1 to 9999.
std::optional<TerminalPosition> cursor_report(std::string_view parameters) {
    TerminalPosition position{0, 0};
    int* field = &position.row;
    for (const char c : parameters) {
        if (c == ';' && field == &position.row) {
            field = &position.column;
        } else if (c >= '0' && c <= '9' && *field < 1000) {
            *field = *field * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    if (field != &position.column || position.row < 1 || position.column < 1) return std::nullopt;
    return position;
}

/// "?flags": the kitty keyboard protocol's answer to CSI ? u.
bool kitty_flags_reply(std::string_view parameters) {
    if (parameters.size() < 2 || parameters.front() != '?') return false;
    for (const char c : parameters.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

/// Takes the device attributes reply (CSI ? ... c), the last cursor report and the kitty flags
/// reply before it.
Replies find_replies(std::string_view bytes) {
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    Replies replies;
    std::optional<Span> report;
    std::optional<Span> kitty;
    std::optional<Span> attributes;
    for (std::size_t i = 0; i + 1 < bytes.size() && !attributes; ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        const ControlSequence sequence = read_control_sequence(bytes.substr(i));
        if (sequence.length == 0) break;
        const Span span{i, i + sequence.length};
        if (sequence.final_byte == 'c' && sequence.parameters.starts_with('?')) {
            attributes = span;
        } else if (sequence.final_byte == 'R') {
            if (auto position = cursor_report(sequence.parameters)) {
                replies.cursor = position;
                report = span;
            }
        } else if (sequence.final_byte == 'u' && !kitty && kitty_flags_reply(sequence.parameters)) {
            kitty = span;
        }
        i = span.end - 1;
    }
    replies.kitty_keyboard = kitty.has_value();
    replies.finished = attributes.has_value();
    // The spans do not overlap and the attributes reply comes last.
    std::array<std::optional<Span>, 2> before_attributes{report, kitty};
    if (report && kitty && kitty->begin < report->begin)
        std::swap(before_attributes[0], before_attributes[1]);
    std::size_t kept_from = 0;
    for (const std::optional<Span>& span :
         {before_attributes[0], before_attributes[1], attributes}) {
        if (!span) continue;
        replies.other.append(bytes.substr(kept_from, span->begin - kept_from));
        kept_from = span->end;
    }
    replies.other.append(bytes.substr(kept_from));
    return replies;
}

}  // namespace

std::unique_ptr<PosixTerminal> PosixTerminal::open_standard() {
    const bool output_is_tty = ::isatty(STDOUT_FILENO) == 1;
    const bool input_is_tty = ::isatty(STDIN_FILENO) == 1;
    if (!output_is_tty && !input_is_tty) return nullptr;

    int owned_output = -1;
    int output = STDOUT_FILENO;
    if (!output_is_tty) {
        output = STDIN_FILENO;
        if (!writable(STDIN_FILENO)) {
            owned_output = reopen_tty(STDIN_FILENO, O_WRONLY);
            if (owned_output < 0) return nullptr;
            output = owned_output;
        }
    }
    int owned_input = -1;
    int input = STDIN_FILENO;
    if (!input_is_tty) {
        owned_input = reopen_tty(STDOUT_FILENO, O_RDWR);
        input = owned_input;
    }
    auto terminal = std::make_unique<PosixTerminal>(input, output);
    terminal->owned_input_fd_ = owned_input;
    terminal->owned_output_fd_ = owned_output;
    return terminal;
}

PosixTerminal::PosixTerminal(int input_fd, int output_fd)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      query_fd_(input_fd >= 0 && writable(input_fd) ? input_fd : output_fd) {
    install_window_change_handler();
}

PosixTerminal::~PosixTerminal() {
    restore();
    if (owned_input_fd_ >= 0) ::close(owned_input_fd_);
    if (owned_output_fd_ >= 0) ::close(owned_output_fd_);
}

void PosixTerminal::write(std::string_view bytes) {
    write_all_to_fd(output_fd_, bytes);
}

TerminalSize PosixTerminal::size() {
    winsize window{};
    if (::ioctl(output_fd_, TIOCGWINSZ, &window) != 0) return fallback_size;
    return {window.ws_row != 0 ? window.ws_row : fallback_size.rows,
            window.ws_col != 0 ? window.ws_col : fallback_size.columns};
}

bool PosixTerminal::take_redraw_request() {
    drain_wake_pipe();
    return redraw_requested.exchange(false);
}

void PosixTerminal::request_redraw() {
    note_redraw();
}

void PosixTerminal::wake() {
    wake_waiters();
}

int PosixTerminal::wake_fd() const {
    return wake_pipe[0];
}

std::string PosixTerminal::take_pending_input() {
    return std::exchange(pending_input_, {});
}

std::uint8_t PosixTerminal::erase_byte() const {
    termios modes{};
    if (modes_saved_.load())
        modes = saved_modes_;
    else if (input_fd_ < 0 || ::tcgetattr(input_fd_, &modes) != 0)
        return default_erase_byte;
    const cc_t erase = modes.c_cc[VERASE];
    return erase == _POSIX_VDISABLE ? default_erase_byte : static_cast<std::uint8_t>(erase);
}

void PosixTerminal::push_kitty_flags() {
    if (kitty_pushed_.exchange(true)) return;
    write_all_to_fd(query_fd_, "\x1b[>" + std::to_string(kitty_keyboard_flags) + "u");
}

bool PosixTerminal::enter_raw() {
    if (!sequences_sent_.exchange(true)) write(take_sequences);
    if (modes_saved_.load()) return true;
    if (input_fd_ < 0 || ::tcgetattr(input_fd_, &saved_modes_) != 0) return false;
    termios raw = saved_modes_;
    clear_bits(raw.c_iflag, IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    clear_bits(raw.c_oflag, OPOST);
    clear_bits(raw.c_lflag, ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    clear_bits(raw.c_cflag, CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(input_fd_, TCSADRAIN, &raw) != 0) return false;
    modes_saved_.store(true);
    if (kitty_supported_) push_kitty_flags();
    return true;
}

void PosixTerminal::restore() {
    put_back(false);
}

void PosixTerminal::restore_from_signal() {
    const int saved_errno = errno;
    put_back(true);
    errno = saved_errno;
}

void PosixTerminal::put_back(bool from_signal) {
    if (kitty_pushed_.exchange(false)) {
        if (from_signal)
            write_from_signal(query_fd_, kitty_keyboard_pop);
        else
            write_all_to_fd(query_fd_, kitty_keyboard_pop);
    }
    if (sequences_sent_.exchange(false)) {
        if (from_signal)
            write_from_signal(output_fd_, put_back_sequences);
        else
            write_all_to_fd(output_fd_, put_back_sequences);
    }
    if (modes_saved_.exchange(false)) ::tcsetattr(input_fd_, TCSADRAIN, &saved_modes_);
}

std::optional<TerminalPosition> PosixTerminal::query_cursor() {
    if (!modes_saved_.load()) return std::nullopt;
    std::string queries(cursor_query);
    const bool asking_kitty = !std::exchange(kitty_queried_, true);
    if (asking_kitty) queries += kitty_keyboard_query;
    queries += device_attributes_query;
    write_all_to_fd(query_fd_, queries);

    using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
    const auto deadline = Clock::now() + reply_time_limit;
    std::string received;
    Replies replies;
    for (;;) {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) break;
        pollfd entry{input_fd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(remaining));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (entry.revents & POLLIN) == 0) break;
        std::array<char, 256> bytes{};
        const ssize_t got = ::read(input_fd_, bytes.data(), bytes.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        received.append(bytes.data(), static_cast<std::size_t>(got));
        replies = find_replies(received);
        if (replies.finished) break;
    }
    replies = find_replies(received);
    pending_input_ += replies.other;
    cursor_report_outstanding_ = !replies.finished && !replies.cursor;
    if (asking_kitty && replies.kitty_keyboard) {
        kitty_supported_ = true;
        push_kitty_flags();
    }
    return replies.cursor;
}

}  // namespace zentu::host
