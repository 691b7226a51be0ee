// The keyboard's type-ahead buffer, line input, key poll, timed pause and end wait.

#include "console/keyboard.hpp"

#include <algorithm>
#include <array>

#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"
#include "host/system/signals.hpp"

namespace zentu::console {
namespace {

using std::chrono::nanoseconds;

struct ScanRange {
    std::uint8_t first;
    std::uint8_t last;
};

/// The extended keys that the key poll reports; every other one is thrown away.
// clang-format off
constexpr std::array reported_ranges{
    ScanRange{59,  68},   // F1 to F10
    ScanRange{84,  93},   // Shift-F1 to Shift-F10
    ScanRange{94,  103},  // Ctrl-F1 to Ctrl-F10
    ScanRange{104, 113},  // Alt-F1 to Alt-F10
    ScanRange{133, 134},  // F11, F12
    ScanRange{135, 140},  // Shift-F11, Shift-F12, Ctrl-F11, Ctrl-F12, Alt-F11, Alt-F12
    ScanRange{120, 131},  // Alt-1 to Alt-9, Alt-0, Alt-minus, Alt-equals
};
/// Alt-A to Alt-Z: the scan code of the letter key.
constexpr std::array<std::uint8_t, 26> alt_letter_scans{
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45,
    21, 44};
constexpr std::array<std::uint8_t, 19> reported_single_scans{
    71, 72, 73, 75, 77, 79, 80, 81, 82, 83,  // Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del
    115, 116, 117, 118, 119, 132,            // Ctrl-Left, Ctrl-Right, Ctrl-End, Ctrl-PgDn,
                                             // Ctrl-Home, Ctrl-PgUp
    15,                                      // Shift-Tab
    3,                                       // Ctrl-2 (NUL)
    114,                                     // Ctrl-PrtSc
};
// clang-format on

bool poll_reports(std::uint8_t scan) {
    const auto in_range = [scan](ScanRange r) { return scan >= r.first && scan <= r.last; };
    return std::any_of(reported_ranges.begin(), reported_ranges.end(), in_range) ||
           std::find(alt_letter_scans.begin(), alt_letter_scans.end(), scan) !=
               alt_letter_scans.end() ||
           std::find(reported_single_scans.begin(), reported_single_scans.end(), scan) !=
               reported_single_scans.end();
}

constexpr host::PcKey ctrl_print_screen{0, 114};
/// A 0 byte of a redirected input is typed as this byte.
constexpr std::uint8_t zero_byte_stand_in = 254;

constexpr std::int32_t longest_pause_seconds = 131071;

/// The length of a timed pause in clock ticks; empty for no time limit.
std::optional<std::int64_t> pause_ticks(std::int32_t seconds) {
    if (seconds < 1 || seconds > longest_pause_seconds) return std::nullopt;
    const std::int64_t n = seconds;
    const std::int64_t rest = n % 5;
    return 18 * n + n / 5 + (rest == 3 || rest == 4 ? 1 : 0);
}

}  // namespace

void Keyboard::end_if_signalled() {
    if (const auto signal_number = host::termination_signal()) end_by_signal(*signal_number);
}

Keyboard::Keyboard(Screen& screen, host::Clock& clock, host::KeyboardInput* keys,
                   host::ByteInput* redirected_input)
    : screen_(screen), clock_(clock), keys_(keys), redirected_input_(redirected_input) {}

std::string Keyboard::line_input(std::string_view prompt, CallSite site) {
    // The prompt is written byte by byte, without the fit rule: on the screen, or into the
    // redirected standard output like any text output.
    screen_.write_characters(prompt, site);
    const bool echo = keys_ != nullptr || !screen_.redirected();
    LineEditor editor(screen_, echo);
    if (keys_ == nullptr) return read_redirected_line(editor, site);

    for (;;) {
        const host::PcKey key = next_editor_key(editor);
        if (LineEditor::is_typing_key(key)) {
            // Keys typed faster than they are read (a paste) go in as groups.
            take_waiting_keys();
            std::string group(1, static_cast<char>(key.character));
            while (group.size() < LineEditor::max_group && !type_ahead_.empty() &&
                   LineEditor::is_typing_key(type_ahead_.front()))
                group.push_back(static_cast<char>(pop_key().character));
            editor.type(group);
            continue;
        }
        if (finished(editor, editor.press(key), site)) return editor.text();
    }
}

bool Keyboard::finished(LineEditor& editor, EditOutcome outcome, CallSite site) {
    switch (outcome) {
        case EditOutcome::editing:
            return false;
        case EditOutcome::entered:
            editor.finish(site);
            return true;
        case EditOutcome::broken:
            editor.move_to_end();
            discard_typed();
            raise_error(error::break_key, site);
    }
    return false;
}

std::string Keyboard::read_redirected_line(LineEditor& editor, CallSite site) {
    for (;;) {
        // Bytes already waiting never hold off an end asked for from outside.
        end_if_signalled();
        const std::optional<std::uint8_t> byte = redirected_input_->read_byte();
        if (!byte) {
            end_if_signalled();
            editor.move_to_end();
            raise_error(error::input_past_end, site);
        }
        const host::PcKey key{*byte == 0 ? zero_byte_stand_in : *byte, 0};
        if (finished(editor, editor.press(key), site)) return editor.text();
    }
}

std::string Keyboard::key_poll() {
    end_if_signalled();
    if (keys_ == nullptr) {
        const std::optional<std::uint8_t> byte = redirected_input_->read_byte();
        if (!byte) {
            end_if_signalled();
            end_normally();
        }
        return std::string(1, static_cast<char>(*byte));
    }
    for (;;) {
        if (type_ahead_.empty()) take_waiting_keys();
        if (type_ahead_.empty()) {
            const nanoseconds deadline =
                clock_.now() + std::chrono::milliseconds(empty_poll_wait_ms);
            while (type_ahead_.empty() && wait_for_press(deadline) != Woke::deadline) {
            }
            if (type_ahead_.empty()) return {};
        }
        const host::PcKey key = pop_key();
        if (key.character != 0) return std::string(1, static_cast<char>(key.character));
        if (poll_reports(key.scan)) return std::string{'\0', static_cast<char>(key.scan)};
    }
}

void Keyboard::timed_pause(std::int32_t seconds) {
    std::optional<nanoseconds> deadline;
    if (const auto ticks = pause_ticks(seconds))
        deadline = host::period_start<host::ClockTicks::period>(
            host::whole_periods<host::ClockTicks::period>(clock_.now()) + *ticks);
    if (keys_ == nullptr) {
        if (deadline) clock_.sleep_until(*deadline);
        return;
    }
    // Keys typed before the pause began are waiting already: they do not end it.
    take_waiting_keys();
    wait_for_press(deadline);
}

void Keyboard::discard_typed() {
    type_ahead_.clear();
    if (keys_ != nullptr) keys_->discard_typed();
}

void Keyboard::wait_for_key() {
    if (keys_ == nullptr) return;
    while (type_ahead_.empty()) wait_for_press(std::nullopt);
    pop_key();
}

host::PcKey Keyboard::next_editor_key(LineEditor& editor) {
    // Keys typed ahead never hold off an end asked for from outside.
    end_if_signalled();
    if (type_ahead_.empty()) take_waiting_keys();
    if (type_ahead_.empty()) {
        serve_system_keys();
        editor.show_cursor();
        while (type_ahead_.empty()) wait_for_press(std::nullopt);
        editor.hide_cursor();
    }
    return pop_key();
}

void Keyboard::take_waiting_keys() {
    while (type_ahead_.size() < type_ahead_capacity) {
        const std::optional<host::KeyEvent> event = keys_->wait_event(clock_.now());
        if (!event) return;
        if (event->kind == host::KeyEvent::Kind::key) accept(event->key);
    }
}

Keyboard::Woke Keyboard::wait_for_press(std::optional<nanoseconds> deadline) {
    for (;;) {
        const std::optional<host::KeyEvent> event = keys_->wait_event(deadline);
        if (!event) {
            end_if_signalled();
            if (deadline && clock_.now() >= *deadline) return Woke::deadline;
            // Woken early: the terminal was resized or given back.
            screen_.show();
            continue;
        }
        switch (event->kind) {
            case host::KeyEvent::Kind::key:
                return accept(event->key) ? Woke::key : Woke::press;
            case host::KeyEvent::Kind::bare_press:
                return Woke::press;
            default:
                break;  // a late reply to a terminal query
        }
    }
}

bool Keyboard::accept(host::PcKey key) {
    if (key == ctrl_print_screen) ++printer_echo_switches_;
    if (type_ahead_.size() >= type_ahead_capacity) return false;
    type_ahead_.push_back(key);
    return true;
}

void Keyboard::serve_system_keys() {
    for (; printer_echo_switches_ > 0; --printer_echo_switches_)
        screen_.state().printer_echo = !screen_.state().printer_echo;
}

host::PcKey Keyboard::pop_key() {
    const host::PcKey key = type_ahead_.front();
    type_ahead_.pop_front();
    return key;
}

}  // namespace zentu::console
