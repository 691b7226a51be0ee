#pragma once
/// A keyboard fed with a script of timed events on a ManualClock: at time t a key goes down (or a
/// modifier alone, or the terminal asks for a redraw). Waiting moves the clock to the next event
/// when it comes before the deadline, else to the deadline.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "host/keyboard/keyboard_input.hpp"
#include "support/manual_clock.hpp"

namespace zentu::fakes {

class ScriptedKeyboard final : public host::KeyboardInput {
public:
    explicit ScriptedKeyboard(ManualClock& clock) : clock_(clock) {}

    /// At `at`, `key` goes down.
    void press_at(std::chrono::nanoseconds at, host::PcKey key) {
        add(at, host::KeyEvent{host::KeyEvent::Kind::key, key, {}, 0});
    }
    /// At `at`, each byte of `text` goes down as the character key of that code.
    void type_at(std::chrono::nanoseconds at, std::string_view text) {
        for (char c : text) press_at(at, host::PcKey{static_cast<std::uint8_t>(c), 0});
    }
    /// At `at`, a key goes down that gives no code (Shift alone).
    void bare_press_at(std::chrono::nanoseconds at) {
        add(at, host::KeyEvent{host::KeyEvent::Kind::bare_press, {}, {}, 0});
    }
    /// At `at`, the screen needs drawing again: the wait returns empty before its deadline.
    void redraw_at(std::chrono::nanoseconds at) { add(at, std::nullopt); }

    std::optional<host::KeyEvent> wait_event(
        std::optional<std::chrono::nanoseconds> deadline) override {
        ++waits;
        if (script_.empty() || (deadline && script_.front().at > *deadline)) {
            if (!deadline) throw std::logic_error("the keyboard script has run out");
            clock_.sleep_until(*deadline);
            return std::nullopt;
        }
        const Entry entry = script_.front();
        script_.pop_front();
        clock_.sleep_until(entry.at);
        return entry.event;
    }

    /// Drops the events whose time has come.
    void discard_typed() override {
        ++discards;
        while (!script_.empty() && script_.front().at <= clock_.now()) script_.pop_front();
    }

    /// Events not yet taken.
    std::size_t pending() const { return script_.size(); }

    int waits = 0;
    int discards = 0;

private:
    struct Entry {
        std::chrono::nanoseconds at;
        std::optional<host::KeyEvent> event;  ///< empty: a redraw request
    };

    void add(std::chrono::nanoseconds at, std::optional<host::KeyEvent> event) {
        // Events keep the order they were added in among those of the same time.
        const auto later = std::upper_bound(script_.begin(), script_.end(), at,
                                            [](auto t, const Entry& e) { return t < e.at; });
        script_.insert(later, Entry{at, event});
    }

    ManualClock& clock_;
    std::deque<Entry> script_;
};

}  // namespace zentu::fakes
