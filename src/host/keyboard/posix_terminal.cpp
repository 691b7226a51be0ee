// The real terminal through termios, ioctl and escape sequences.

#include "host/keyboard/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <utility>

#include "host/keyboard/key_mapper.hpp"
#include "host/keyboard/key_tokenizer.hpp"
#include "host/system/signals.hpp"
#include "host/terminal/output_stream.hpp"
#include "host/terminal/signal_write.hpp"

namespace zentu::host {

namespace {

constexpr std::string_view cursor_query = "\x1b[6n";
constexpr std::string_view kitty_keyboard_query = "\x1b[?u";
/// XTQMODKEYS for modifyOtherKeys; xterm answers CSI > 4 ; level m.
constexpr std::string_view modify_other_keys_query = "\x1b[?4m";
constexpr std::string_view device_attributes_query = "\x1b[c";
constexpr std::uint8_t default_erase_byte = 0x7F;
// Every terminal answers the device attributes query that follows each query at once, so this
// limit is only reached by one that answers nothing or late; the screen cannot start before it.
// The keyboard still recognises the replies that come later and acts on them.
constexpr auto reply_time_limit = std::chrono::milliseconds(150);
/// How long the end waits for the device attributes reply after the kitty keyboard flags are
/// popped; a terminal that knows the protocol answers at once.
constexpr auto end_reply_time_limit = std::chrono::milliseconds(500);
constexpr TerminalSize fallback_size{25, 80};

/// A few bytes composed at compile time.
struct FixedBytes {
    std::array<char, 16> bytes{};
    std::size_t size = 0;

    constexpr void append(std::string_view text) {
        for (const char c : text) bytes[size++] = c;
    }
    constexpr void append_number(int number) {
        if (number >= 10) append_number(number / 10);
        bytes[size++] = static_cast<char>('0' + number % 10);
    }
    constexpr std::string_view view() const { return {bytes.data(), size}; }
};

/// CSI > flags u: the program's kitty keyboard flags pushed.
constexpr FixedBytes kitty_keyboard_push = [] {
    FixedBytes push;
    push.append("\x1b[>");
    push.append_number(kitty_keyboard_flags);
    push.append("u");
    return push;
}();

/// Sent to the output tty when raw mode is entered: autowrap off, and Alt and Meta as an ESC
/// before the key (xterm's modes 1036 and 1039, saved first), so that xterm sends Alt-a as ESC a
/// rather than as the character U+00E1. Terminals that know neither mode ignore them.
constexpr std::string_view start_sequences = "\x1b[?7l\x1b[?1036;1039s\x1b[?1036h\x1b[?1039h";
/// Sent to the output tty on every way out: scroll region, rendition, cursor shape, autowrap and
/// cursor visibility as a terminal starts, and the Alt and Meta modes as they were saved.
// Resetting the scroll region homes the cursor, so the cursor is saved and restored around it:
// the terminal's next text goes where the program's cursor stood.
constexpr std::string_view put_back_sequences =
    "\0337\x1b[r\0338\x1b[0m\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1036;1039r";
constexpr std::string_view kitty_keyboard_pop = "\x1b[<u";

/// What the program sets on its terminal besides the tty modes, in the order it sets them, and
/// what undoes each; the restore undoes them the last first. The bytes are fixed here, so that a
/// signal handler can send them as they are.
struct TerminalSetting {
    bool to_query_tty;  ///< sent to the input tty (where keys come from), else to the output
    std::string_view make;
    std::string_view undo;
};
constexpr std::size_t start_setting = 0;
constexpr std::size_t kitty_setting = 1;  ///< made once the terminal has answered the query
constexpr std::array settings{
    TerminalSetting{false, start_sequences, put_back_sequences},
    TerminalSetting{true, kitty_keyboard_push.view(), kitty_keyboard_pop},
};
static_assert(settings.size() <= 32, "one bit of PosixTerminal::made_ each");
static_assert(std::atomic<unsigned>::is_always_lock_free);

constexpr unsigned bit_of(std::size_t setting) {
    return 1u << setting;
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
    std::optional<int> modify_other_keys;  ///< the level of a CSI > 4 ; level m reply
    bool finished = false;  ///< the device attributes reply, which comes last, was seen
    std::string other;      ///< every byte that belongs to no reply
};

/// "row;column" with both numbers from 1 to 9999.
std::optional<TerminalPosition> cursor_report(const ControlParameters& parameters) {
    if (!parameters.valid || parameters.marker != 0 || parameters.field_count != 2) {
        return std::nullopt;
    }
    if (parameters.sub_counts[0] != 1 || parameters.sub_counts[1] != 1) return std::nullopt;
    const TerminalPosition position{parameters.get(0, 0, 0), parameters.get(1, 0, 0)};
    const auto in_range = [](int value) { return value >= 1 && value <= 9999; };
    if (!in_range(position.row) || !in_range(position.column)) return std::nullopt;
    return position;
}

/// "?flags": the kitty keyboard protocol's answer to CSI ? u.
bool kitty_flags_reply(const ControlParameters& parameters) {
    return parameters.valid && parameters.marker == '?' && parameters.field_count == 1 &&
           parameters.sub_counts[0] == 1 && parameters.has(0);
}

/// "> 4 ; level": xterm's modifyOtherKeys level as XTQMODKEYS reports it; no level is 0.
std::optional<int> modify_other_keys_reply(const ControlParameters& parameters) {
    if (!parameters.valid || parameters.marker != '>' || parameters.get(0, 0, -1) != 4)
        return std::nullopt;
    return parameters.get(1, 0, 0);
}

/// Takes the device attributes reply (CSI ? ... c), the last cursor report, the kitty flags
/// reply and the modifyOtherKeys reply before it.
Replies find_replies(std::string_view bytes) {
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    Replies replies;
    std::optional<Span> report;
    std::optional<Span> kitty;
    std::optional<Span> modify_keys;
    std::optional<Span> attributes;
    // The bytes are read as the key decoder reads them, token by token, up to a token that is
    // not complete yet.
    for (std::size_t i = 0; i < bytes.size() && !attributes;) {
        const TokenStep step = read_token(bytes.substr(i), false);
        if (step.incomplete) break;
        const std::size_t end = i + step.length;
        if (step.token && step.token->kind == TerminalToken::Kind::csi) {
            const TerminalToken& sequence = *step.token;
            // An ESC before a reply belongs to the keys typed meanwhile.
            const Span span{sequence.escaped ? i + 1 : i, end};
            if (sequence.final_byte == 'c' && sequence.parameters.marker == '?') {
                attributes = span;
            } else if (sequence.final_byte == 'R') {
                if (auto position = cursor_report(sequence.parameters)) {
                    replies.cursor = position;
                    report = span;
                }
            } else if (sequence.final_byte == 'u' && !kitty &&
                       kitty_flags_reply(sequence.parameters)) {
                kitty = span;
            } else if (sequence.final_byte == 'm' && !modify_keys &&
                       sequence.intermediates.empty()) {
                if (auto level = modify_other_keys_reply(sequence.parameters)) {
                    replies.modify_other_keys = level;
                    modify_keys = span;
                }
            }
        }
        i = end;
    }
    replies.kitty_keyboard = kitty.has_value();
    replies.finished = attributes.has_value();
    // The spans do not overlap and the attributes reply comes last.
    std::array<std::optional<Span>, 4> spans{report, kitty, modify_keys, attributes};
    std::sort(spans.begin(), spans.end() - 1,
              [](const auto& a, const auto& b) { return a && (!b || a->begin < b->begin); });
    std::size_t kept_from = 0;
    for (const std::optional<Span>& span : spans) {
        if (!span) continue;
        replies.other.append(bytes.substr(kept_from, span->begin - kept_from));
        kept_from = span->end;
    }
    replies.other.append(bytes.substr(kept_from));
    return replies;
}

using SteadyClock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

/// Waits until `fd` is readable; false once `deadline` has passed or the tty has hung up. poll
/// and the clock only, so that a signal handler may call it too.
bool readable_before(int fd, SteadyClock::time_point deadline) {
    for (;;) {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (remaining <= 0) return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(remaining));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 && (entry.revents & POLLIN) != 0;
    }
}

/// Finds the device attributes reply (CSI ? digits and ';' c) byte by byte, across reads.
class DeviceAttributesMatch {
public:
    /// True when `byte` ends the reply.
    bool step(char byte) {
        if (byte == '\x1b') {
            state_ = State::escape;
            return false;
        }
        switch (state_) {
            case State::none:
                return false;
            case State::escape:
                state_ = byte == '[' ? State::introducer : State::none;
                return false;
            case State::introducer:
                state_ = byte == '?' ? State::parameters : State::none;
                return false;
            case State::parameters:
                if ((byte >= '0' && byte <= '9') || byte == ';') return false;
                state_ = State::none;
                return byte == 'c';
        }
        return false;
    }

private:
    enum class State : std::uint8_t { none, escape, introducer, parameters };
    State state_ = State::none;
};

/// Reads and drops what `fd` (in raw mode) holds until the device attributes reply or `limit`,
/// a byte at a time, so that what comes after the reply stays for the next reader: poll, read
/// and the monotonic clock only, nothing allocated, so that a signal handler may call it too.
void discard_until_device_attributes(int fd, std::chrono::milliseconds limit) {
    const auto deadline = SteadyClock::now() + limit;
    DeviceAttributesMatch match;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) {
            if (match.step(byte)) return;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN) return;
        // Nothing held: wait for more.
        if (!readable_before(fd, deadline)) return;
    }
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
      query_fd_(input_fd >= 0 && writable(input_fd) ? input_fd : output_fd) {}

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
    return host::take_redraw_request();
}

void PosixTerminal::request_redraw() {
    host::request_redraw();
}

int PosixTerminal::wake_fd() const {
    return host::wake_fd();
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

void PosixTerminal::send(bool to_query_tty, std::string_view bytes, bool from_signal) {
    const int fd = to_query_tty ? query_fd_ : output_fd_;
    if (from_signal)
        write_from_signal(fd, bytes);
    else
        write_all_to_fd(fd, bytes);
}

void PosixTerminal::make(std::size_t setting, bool from_signal) {
    if ((made_.fetch_or(bit_of(setting)) & bit_of(setting)) != 0) return;
    const TerminalSetting& made = settings[setting];
    send(made.to_query_tty, made.make, from_signal);
}

void PosixTerminal::set_keypad_transmit(std::string_view on, std::string_view off) {
    const bool usable = !on.empty() && !off.empty() && on.size() <= max_keypad_bytes &&
                        off.size() <= max_keypad_bytes;
    keypad_on_size_ = usable ? on.copy(keypad_on_.data(), on.size()) : 0;
    keypad_off_size_ = usable ? off.copy(keypad_off_.data(), off.size()) : 0;
}

void PosixTerminal::make_keypad_transmit(bool from_signal) {
    if (keypad_on_size_ == 0 || keypad_made_.exchange(true)) return;
    send(true, {keypad_on_.data(), keypad_on_size_}, from_signal);
}

bool PosixTerminal::undo_keypad_transmit(bool from_signal) {
    if (!keypad_made_.exchange(false)) return false;
    send(true, {keypad_off_.data(), keypad_off_size_}, from_signal);
    return true;
}

bool PosixTerminal::enter_raw() {
    return take(false);
}

void PosixTerminal::take_again_from_signal() {
    const int saved_errno = errno;
    take(true);
    errno = saved_errno;
}

bool PosixTerminal::take(bool from_signal) {
    make(start_setting, from_signal);
    make_keypad_transmit(from_signal);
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
    if (kitty_supported_.load()) make(kitty_setting, from_signal);
    return true;
}

void PosixTerminal::restore() {
    // Again while anything is given back: a stop and continue in the middle takes it again.
    while (give_back(false)) {
    }
}

bool PosixTerminal::restore_from_signal() {
    const int saved_errno = errno;
    const bool gave_back = give_back(true);
    errno = saved_errno;
    return gave_back;
}

bool PosixTerminal::give_back(bool from_signal) {
    bool gave_back = undo_keypad_transmit(from_signal);
    bool kitty_popped = false;
    for (std::size_t setting = settings.size(); setting-- > 0;) {
        if ((made_.fetch_and(~bit_of(setting)) & bit_of(setting)) == 0) continue;
        const TerminalSetting& made = settings[setting];
        send(made.to_query_tty, made.undo, from_signal);
        gave_back = true;
        kitty_popped = kitty_popped || setting == kitty_setting;
    }
    // Still in raw mode, so that nothing read is echoed.
    if (kitty_popped) discard_key_releases(from_signal);
    if (modes_saved_.exchange(false)) {
        ::tcsetattr(input_fd_, TCSADRAIN, &saved_modes_);
        gave_back = true;
    }
    return gave_back;
}

void PosixTerminal::discard_key_releases(bool from_signal) {
    send(true, device_attributes_query, from_signal);
    discard_until_device_attributes(input_fd_, end_reply_time_limit);
}

void PosixTerminal::take_kitty_keyboard() {
    if (!kitty_queried_) return;
    kitty_supported_.store(true);
    if (modes_saved_.load()) make(kitty_setting, false);
}

std::optional<TerminalPosition> PosixTerminal::query_cursor() {
    if (!modes_saved_.load()) return std::nullopt;
    std::string queries(cursor_query);
    const bool first = !std::exchange(kitty_queried_, true);
    if (first) {
        queries += kitty_keyboard_query;
        queries += modify_other_keys_query;
    }
    queries += device_attributes_query;
    write_all_to_fd(query_fd_, queries);

    const auto deadline = SteadyClock::now() + reply_time_limit;
    std::string received;
    Replies replies;
    while (readable_before(input_fd_, deadline)) {
        std::array<char, 256> bytes{};
        const ssize_t got = ::read(input_fd_, bytes.data(), bytes.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        received.append(bytes.data(), static_cast<std::size_t>(got));
        replies = find_replies(received);
        if (replies.finished) break;
    }
    pending_input_ += replies.other;
    cursor_report_outstanding_ = !replies.finished && !replies.cursor;
    if (replies.modify_other_keys) modify_other_keys_ = *replies.modify_other_keys;
    if (first && replies.kitty_keyboard) take_kitty_keyboard();
    return replies.cursor;
}

}  // namespace zentu::host
