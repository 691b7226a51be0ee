#include "pty_vterm.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace zentu::e2e {

/// libvterm's callbacks into the harness.
struct VTermCallbacks {
    static void output(const char* bytes, size_t length, void* user) {
        static_cast<PtyScreen*>(user)->replies_.append(bytes, length);
    }
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE)
            static_cast<PtyScreen*>(user)->cursor_visible_ = value->boolean != 0;
        return 1;
    }
};

namespace {

const VTermScreenCallbacks screen_callbacks = {
    nullptr, nullptr, nullptr, &VTermCallbacks::settermprop, nullptr, nullptr, nullptr, nullptr,
};

/// How often `wait_until` looks at its condition while no output comes.
constexpr int condition_look_ms = 20;

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

CellColour colour_of(const VTermColor& colour, bool foreground) {
    CellColour result;
    const bool is_default =
        foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
    if (is_default) return result;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        result.kind = CellColour::Kind::indexed;
        result.index = colour.indexed.idx;
    } else {
        result.kind = CellColour::Kind::rgb;
        result.rgb = {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
    }
    return result;
}

/// The child's environment: the test's own, with the colour variables taken out, TERM set, and
/// the given variables over all of it.
std::vector<std::string> child_environment(const ChildSpec& child) {
    std::vector<std::pair<std::string, std::string>> settings = {
        {"TERM", "xterm-256color"}, {"COLORTERM", ""}, {"NO_COLOR", ""}};
    for (const auto& setting : child.environment) {
        auto same = std::find_if(settings.begin(), settings.end(),
                                 [&](const auto& s) { return s.first == setting.first; });
        if (same != settings.end())
            same->second = setting.second;
        else
            settings.push_back(setting);
    }
    std::vector<std::string> result = environment_without([&](std::string_view name) {
        return std::any_of(settings.begin(), settings.end(),
                           [&](const auto& s) { return s.first == name; });
    });
    // An empty value means "unset"; a test that needs a variable present but empty is not one
    // this harness serves.
    for (const auto& [name, value] : settings)
        if (!value.empty()) result.push_back(name + "=" + value);
    return result;
}

/// What `drain` writes on the child's side of the terminal: an application program command that
/// no program under test sends, of capitals and punctuation only, so that no output setting of
/// the terminal changes it on its way.
constexpr std::string_view output_mark = "\x1b_ZENTU-PTY-MARK\x1b\\";

/// The kitty keyboard protocol's query, and the answer of a terminal with no flags pushed.
constexpr std::string_view kitty_query = "\x1b[?u";
constexpr std::string_view kitty_answer = "\x1b[?0u";
constexpr std::string_view kitty_pop = "\x1b[<u";
/// XTQMODKEYS for modifyOtherKeys.
constexpr std::string_view modify_other_keys_query = "\x1b[?4m";

/// The shell's part of a child that runs as a job, on the terminal already: forks the program
/// into a process group of its own, gives it the terminal, tells the harness its pid on
/// `report_fd` and ends with the program's status. Returns only in the program, once it is the
/// terminal's foreground group, so that it may set the terminal.
void fork_job(int report_fd) {
    int go[2];
    if (pipe(go) != 0) _exit(126);
    const pid_t job = fork();
    if (job < 0) _exit(126);
    if (job == 0) {
        close(go[1]);
        char byte = 0;
        while (read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        close(go[0]);
        return;
    }
    close(go[0]);
    setpgid(job, job);
    if (tcsetpgrp(STDIN_FILENO, job) != 0) _exit(126);
    [[maybe_unused]] const auto released = write(go[1], "x", 1);
    close(go[1]);
    [[maybe_unused]] const auto reported = write(report_fd, &job, sizeof job);
    close(report_fd);
    int wait_status = 0;
    while (waitpid(job, &wait_status, 0) < 0) {
        if (errno != EINTR) _exit(126);
    }
    _exit(exit_status_of(wait_status));
}

/// The process state letter of /proc/PID/stat ('T' when stopped); 0 when unreadable.
char process_state(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= text.size()) return 0;
    return text[name_end + 2];
}

/// How many kitty keyboard stack entries the sequences `CSI marker [n] u` in `output` add up to;
/// a sequence without its number counts once, or `n` times when `counts_number`.
int count_kitty_sequences(const std::string& output, char marker, bool counts_number) {
    const std::regex pattern(std::string("\x1b\\[") + marker + "([0-9]*)u");
    int total = 0;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        const std::string number = (*it)[1].str();
        total += (counts_number && !number.empty()) ? std::stoi(number) : 1;
    }
    return total;
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd waiting{fd, POLLOUT, 0};
            poll(&waiting, 1, 100);
            continue;
        }
        if (written <= 0) throw std::runtime_error("pty write failed");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void append_utf8(std::string& out, char32_t code_point) {
    auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
    const auto c = static_cast<std::uint32_t>(code_point);
    if (c < 0x80) {
        out += byte(c);
    } else if (c < 0x800) {
        out += byte(0xC0 | (c >> 6));
        out += byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += byte(0xE0 | (c >> 12));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    } else {
        out += byte(0xF0 | (c >> 18));
        out += byte(0x80 | ((c >> 12) & 0x3F));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    }
}

PtyScreen::PtyScreen(int rows, int columns) : rows_(rows), columns_(columns) {
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, &VTermCallbacks::output, this);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, this);
    vterm_screen_reset(screen_, 1);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
    // A description of its own: the child shares slave_fd_'s, and its blocking mode with it.
    char name[128];
    if (ptsname_r(master_fd_, name, sizeof name) != 0 ||
        (mark_fd_ = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) < 0)
        throw std::runtime_error("opening the pty's slave side again failed");
}

PtyScreen::~PtyScreen() {
    child_.reset();
    close(mark_fd_);
    close(master_fd_);
    close(slave_fd_);
    vterm_free(vterm_);
}

void PtyScreen::feed(std::string_view bytes) {
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    replies_.clear();  // nobody is there yet to hear answers to what was fed
}

void PtyScreen::start(const ChildSpec& child) {
    if (child_) throw std::logic_error("PtyScreen runs one child");
    int report[2] = {-1, -1};
    if (as_job_ && pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    ChildLaunch launch;
    launch.arguments = child.arguments;
    launch.environment = child_environment(child);
    launch.working_directory = child.working_directory;
    launch.session = ChildSession::terminal;
    launch.terminal_fd = slave_fd_;
    if (!child.stdout_path.empty()) launch.output = ChildStream::file(child.stdout_path);
    launch.file_size_limit_bytes = file_size_limit_bytes_;
    launch.conditions = conditions_;
    launch.ignored_signals = ignored_signals_;
    launch.in_child = [this, report] {
        close(master_fd_);
        if (as_job_) {
            close(report[0]);
            fork_job(report[1]);
        }
    };
    child_.emplace(launch);
    program_ = child_->pid();
    if (as_job_) {
        close(report[1]);
        pid_t job = -1;
        ssize_t got = -1;
        do {
            got = read(report[0], &job, sizeof job);
        } while (got < 0 && errno == EINTR);
        close(report[0]);
        if (got == static_cast<ssize_t>(sizeof job))
            program_ = job;
        else
            ADD_FAILURE() << "the job's pid did not arrive";
    }
}

void PtyScreen::send_signal(int signal_number) {
    if (program_ <= 0) throw std::logic_error("no child started");
    if (!has_ended()) kill(program_, signal_number);
}

bool PtyScreen::program_stopped() const {
    return program_ > 0 && !has_ended() && process_state(program_) == 'T';
}

bool PtyScreen::wait_until_polling(int timeout_ms) {
    const auto deadline = now_ms() + timeout_ms;
    for (;;) {
        if (waits_for_input(program_)) return true;
        if (now_ms() >= deadline || child_ended()) return false;
        pump(10);
    }
}

bool PtyScreen::wait_for_stop(int timeout_ms) {
    const auto deadline = now_ms() + timeout_ms;
    while (!program_stopped()) {
        if (now_ms() >= deadline || child_ended()) return false;
        // The stop itself makes no output: look again at short intervals.
        pump(20);
    }
    return drain();
}

std::uint64_t PtyScreen::program_bytes_read() const {
    std::ifstream file("/proc/" + std::to_string(program_) + "/io");
    std::string word;
    std::uint64_t value = 0;
    while (file >> word >> value)
        if (word == "rchar:") return value;
    return 0;
}

std::optional<bool> PtyScreen::program_waits_without_time_limit() const {
    // "NR ARG1 ARG2 ..." in hex while blocked in a system call; "running" or "-1 ..." otherwise.
    std::ifstream file("/proc/" + std::to_string(program_) + "/syscall");
    std::string line;
    if (!std::getline(file, line) || line.empty()) return std::nullopt;
    std::istringstream words(line);
    long number = -1;
    if (!(words >> number)) return false;
    std::vector<std::uint64_t> arguments;
    for (std::string word; arguments.size() < 5 && words >> word;)
        arguments.push_back(std::stoull(word, nullptr, 16));
    if (arguments.size() < 5) return false;
#ifdef SYS_poll
    if (number == SYS_poll) return (arguments[2] & 0xFFFFFFFFu) == 0xFFFFFFFFu;  // int -1
#endif
#ifdef SYS_select
    if (number == SYS_select) return arguments[4] == 0;
#endif
    if (number == SYS_ppoll) return arguments[2] == 0;
    if (number == SYS_pselect6) return arguments[4] == 0;
    return false;
}

bool PtyScreen::wait_until_input_taken(std::uint64_t bytes_read, int timeout_ms) {
    const auto deadline = now_ms() + timeout_ms;
    for (;;) {
        if (program_bytes_read() >= bytes_read &&
            program_waits_without_time_limit().value_or(false))
            return true;
        if (now_ms() >= deadline || child_ended()) return false;
        // Taking input makes no output of its own: look again at short intervals.
        pump(5);
    }
}

void PtyScreen::send_keys(std::string_view keys) {
    write_all(master_fd_, keys);
}

void PtyScreen::set_inserted_answer(std::string_view after, std::string answer) {
    std::erase_if(inserted_answers_, [&](const InsertedAnswer& a) { return a.after == after; });
    if (!answer.empty()) inserted_answers_.push_back({std::string(after), std::move(answer)});
}

void PtyScreen::set_answers_kitty_query(bool answers) {
    set_inserted_answer(kitty_query, answers ? std::string(kitty_answer) : "");
}

void PtyScreen::set_answers_modify_other_keys_query(std::optional<int> level) {
    set_inserted_answer(modify_other_keys_query,
                        level ? "\x1b[>4;" + std::to_string(*level) + "m" : "");
}

void PtyScreen::set_keys_after_kitty_pop(std::string keys) {
    set_inserted_answer(kitty_pop, std::move(keys));
}

void PtyScreen::answer_prompt(std::string text, std::string keys, int interval_ms) {
    prompts_.push_back({std::move(text), std::move(keys), interval_ms, 0});
}

void PtyScreen::take_input(std::string_view bytes) {
    if (!mark_pending_) {
        show(bytes);
        return;
    }
    held_.append(bytes);
    const auto at = held_.find(output_mark);
    if (at != std::string::npos) {
        mark_pending_ = false;
        const std::string held = std::exchange(held_, {});
        show(std::string_view(held).substr(0, at));
        show(std::string_view(held).substr(at + output_mark.size()));
        return;
    }
    // All but a tail that may be the mark's beginning is shown at once.
    const std::size_t kept = std::min(held_.size(), output_mark.size() - 1);
    show(std::string_view(held_).substr(0, held_.size() - kept));
    held_.erase(0, held_.size() - kept);
}

void PtyScreen::show(std::string_view bytes) {
    output_.append(bytes);
    // An inserted answer goes among libvterm's answers where its query stood: after the cursor
    // report that comes before it, before the device attributes that follow it.
    std::size_t fed = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        for (InsertedAnswer& inserted : inserted_answers_) {
            if (bytes[i] == inserted.after[inserted.matched])
                ++inserted.matched;
            else
                inserted.matched = bytes[i] == inserted.after[0] ? 1 : 0;
            if (inserted.matched == inserted.after.size()) {
                vterm_input_write(vterm_, bytes.data() + fed, i + 1 - fed);
                fed = i + 1;
                replies_ += inserted.answer;
                inserted.matched = 0;
            }
        }
    }
    vterm_input_write(vterm_, bytes.data() + fed, bytes.size() - fed);
    if (answers_queries_ && !replies_.empty()) write_all(master_fd_, replies_);
    replies_.clear();
}

void PtyScreen::answer_prompts() {
    if (prompts_.empty() || has_ended()) return;
    const std::string screen = dump();
    for (auto& prompt : prompts_) {
        if (screen.find(prompt.text) == std::string::npos) continue;
        if (now_ms() - prompt.last_sent_ms < prompt.interval_ms) continue;
        send_keys(prompt.keys);
        prompt.last_sent_ms = now_ms();
    }
}

bool PtyScreen::child_ended() {
    return child_ && child_->ended();
}

bool PtyScreen::has_ended() const {
    return child_ && child_->status();
}

void PtyScreen::pump(int timeout_ms) {
    // Without a pidfd the child's end is noticed by a bounded poll instead.
    const int end_fd = child_ && !has_ended() ? child_->end_fd() : -1;
    const bool watch_child = end_fd >= 0;
    int wait_ms = (end_fd < 0 && child_ && !has_ended()) ? std::min(timeout_ms, 20) : timeout_ms;
    // A prompt that is answered again and again must be looked at even while the child is quiet.
    for (const auto& prompt : prompts_) wait_ms = std::min(wait_ms, prompt.interval_ms);
    pollfd fds[2] = {{master_fd_, POLLIN, 0}, {end_fd, POLLIN, 0}};
    const int ready = poll(fds, watch_child ? 2 : 1, wait_ms);
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) read_master();
    answer_prompts();
}

void PtyScreen::read_master() {
    char buffer[4096];
    const ssize_t got = read(master_fd_, buffer, sizeof buffer);
    if (got > 0) take_input({buffer, static_cast<std::size_t>(got)});
}

bool PtyScreen::drain(int timeout_ms) {
    const auto deadline = now_ms() + timeout_ms;
    mark_pending_ = true;
    std::string_view unwritten = output_mark;
    while (mark_pending_) {
        if (!unwritten.empty()) {
            const ssize_t written = write(mark_fd_, unwritten.data(), unwritten.size());
            if (written > 0) unwritten.remove_prefix(static_cast<std::size_t>(written));
            if (written < 0 && errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("writing the output mark failed");
        }
        const auto left_ms = deadline - now_ms();
        if (left_ms <= 0) {
            mark_pending_ = false;
            show(std::exchange(held_, {}));
            ADD_FAILURE() << "the terminal's output did not come through within " << timeout_ms
                          << " ms";
            return false;
        }
        // While the mark waits for room, the output is read and the write tried again soon.
        pollfd fd{master_fd_, POLLIN, 0};
        const int wait_ms =
            static_cast<int>(unwritten.empty() ? left_ms : std::min<std::int64_t>(left_ms, 10));
        if (poll(&fd, 1, wait_ms) > 0 && (fd.revents & POLLIN) != 0) read_master();
    }
    return true;
}

void PtyScreen::settle(int quiet_ms) {
    pollfd fd{master_fd_, POLLIN, 0};
    while (poll(&fd, 1, quiet_ms) > 0 && (fd.revents & POLLIN) != 0) {
        char buffer[4096];
        ssize_t got = read(master_fd_, buffer, sizeof buffer);
        if (got <= 0) break;
        take_input({buffer, static_cast<std::size_t>(got)});
    }
}

bool PtyScreen::wait_for_text(std::string_view text, int timeout_ms) {
    return wait_until(
        [text](const PtyScreen& screen) { return screen.dump().find(text) != std::string::npos; },
        timeout_ms);
}

bool PtyScreen::wait_until(const std::function<bool(const PtyScreen&)>& condition, int timeout_ms) {
    const auto deadline = now_ms() + timeout_ms;
    while (!condition(*this)) {
        const auto left_ms = deadline - now_ms();
        if (left_ms <= 0) return false;
        if (child_ended()) {
            drain();
            return condition(*this);
        }
        // A condition may look past the screen (at a file the child writes): it is looked at
        // again at short intervals, not only when output comes.
        pump(static_cast<int>(std::min<std::int64_t>(left_ms, condition_look_ms)));
    }
    return true;
}

void PtyScreen::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    vterm_set_size(vterm_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_fd_, TIOCSWINSZ, &size);
}

int PtyScreen::wait_for_exit(int timeout_ms) {
    if (!child_) throw std::logic_error("no child started");
    const auto deadline = now_ms() + timeout_ms;
    while (!child_ended()) {
        const auto left_ms = deadline - now_ms();
        if (left_ms <= 0) {
            child_->kill_now();
            ADD_FAILURE() << "child did not end within " << timeout_ms << " ms; screen:\n"
                          << dump();
            return timed_out_status;
        }
        pump(static_cast<int>(left_ms));
    }
    // The kernel hands the slave's last writes to the master side asynchronously.
    drain();
    return *child_->status();
}

CellView PtyScreen::cell(int row, int column) const {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    CellView view;
    view.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
    view.foreground = colour_of(raw.fg, true);
    view.background = colour_of(raw.bg, false);
    view.bold = raw.attrs.bold != 0;
    view.blink = raw.attrs.blink != 0;
    view.reverse = raw.attrs.reverse != 0;
    return view;
}

std::string PtyScreen::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
        VTermScreenCell raw{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
        if (raw.chars[0] == static_cast<std::uint32_t>(-1)) continue;  // right half of a wide glyph
        if (raw.chars[0] == 0) {
            text += ' ';
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i)
            append_utf8(text, static_cast<char32_t>(raw.chars[i]));
    }
    return text;
}

std::string PtyScreen::trimmed_row(int row) const {
    std::string text = row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string PtyScreen::dump() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
        text += trimmed_row(row);
        text += '\n';
    }
    return text;
}

Position PtyScreen::cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {position.row + 1, position.col + 1};
}

void PtyScreen::set_erase_byte(cc_t erase) {
    termios modes = settings();
    modes.c_cc[VERASE] = erase;
    if (tcsetattr(slave_fd_, TCSANOW, &modes) != 0) throw std::runtime_error("tcsetattr failed");
}

termios PtyScreen::settings() const {
    termios result{};
    if (tcgetattr(slave_fd_, &result) != 0) throw std::runtime_error("tcgetattr failed");
    return result;
}

std::size_t PtyScreen::unread_input() const {
    int count = 0;
    if (ioctl(slave_fd_, FIONREAD, &count) != 0) throw std::runtime_error("FIONREAD failed");
    return static_cast<std::size_t>(count);
}

std::string PtyScreen::take_input_left() {
    // A canonical terminal counts no bytes before a line end; in raw mode all of them read.
    const termios found = settings();
    termios raw = found;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(slave_fd_, TCSANOW, &raw) != 0) throw std::runtime_error("tcsetattr failed");
    std::string left;
    char buffer[256];
    for (ssize_t got; (got = read(slave_fd_, buffer, sizeof buffer)) > 0;)
        left.append(buffer, static_cast<std::size_t>(got));
    if (tcsetattr(slave_fd_, TCSANOW, &found) != 0) throw std::runtime_error("tcsetattr failed");
    return left;
}

int PtyScreen::kitty_pushes() const {
    return count_kitty_sequences(output_, '>', false);
}

int PtyScreen::kitty_pops() const {
    return count_kitty_sequences(output_, '<', true);
}

std::string describe(const CellColour& colour) {
    char text[32];
    switch (colour.kind) {
        case CellColour::Kind::terminal_default:
            return "default";
        case CellColour::Kind::indexed:
            std::snprintf(text, sizeof text, "indexed %d", colour.index);
            return text;
        case CellColour::Kind::rgb:
            std::snprintf(text, sizeof text, "rgb %02X%02X%02X", colour.rgb.red, colour.rgb.green,
                          colour.rgb.blue);
            return text;
    }
    return "?";
}

void PrintTo(const CellColour& colour, std::ostream* out) {
    *out << describe(colour);
}

void PrintTo(const Position& position, std::ostream* out) {
    *out << "(" << position.row << ", " << position.column << ")";
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace zentu::e2e
