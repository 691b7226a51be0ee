#pragma once
/// A sound output that records each tone and silence with the fast tick it starts at; a test
/// thread can wait for a condition on the record while another thread (the note player's driver)
/// feeds it.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

#include "host/sound/sound_output.hpp"
#include "host/system/clock.hpp"

namespace zentu::fakes {

struct SoundEvent {
    std::uint16_t divisor = 0;   ///< 0 for silence
    std::int64_t fast_tick = 0;  ///< whole fast ticks since the clock's zero

    friend bool operator==(const SoundEvent&, const SoundEvent&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SoundEvent& event) {
        return out << "{divisor " << event.divisor << " at fast tick " << event.fast_tick << "}";
    }
};

class RecordingSound final : public host::SoundOutput {
public:
    /// How long `wait_for` waits at most: only a guard against a condition that never comes.
    static constexpr std::chrono::seconds wait_bound{60};

    void tone(std::uint16_t divisor, std::chrono::nanoseconds at) override { record(divisor, at); }
    void silence(std::chrono::nanoseconds at) override { record(0, at); }
    void finish(std::chrono::nanoseconds) override {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }

    /// The events so far, in the order they came.
    std::vector<SoundEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    /// The events once `done(events)` holds for them, or when the wait gives up.
    template <class Condition>
    std::vector<SoundEvent> wait_for(Condition done) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, wait_bound, [&] { return done(events_); });
        return events_;
    }
    /// The events once silence has followed a tone of `divisor`.
    std::vector<SoundEvent> wait_for_silence_after(std::uint16_t divisor) const {
        return wait_for([divisor](const std::vector<SoundEvent>& events) {
            const auto note = std::find_if(events.begin(), events.end(), [&](const SoundEvent& e) {
                return e.divisor == divisor;
            });
            return std::find_if(note, events.end(),
                                [](const SoundEvent& e) { return e.divisor == 0; }) != events.end();
        });
    }
    /// The events once there are at least `count`.
    std::vector<SoundEvent> wait_for_count(std::size_t count) const {
        return wait_for(
            [count](const std::vector<SoundEvent>& events) { return events.size() >= count; });
    }

private:
    void record(std::uint16_t divisor, std::chrono::nanoseconds at) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back({divisor, host::whole_periods<host::FastTicks::period>(at)});
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<SoundEvent> events_;
    bool finished_ = false;
};

/// The divisors of `events`, in order (0 for silence).
inline std::vector<std::uint16_t> divisors(const std::vector<SoundEvent>& events) {
    std::vector<std::uint16_t> out;
    for (const SoundEvent& event : events) out.push_back(event.divisor);
    return out;
}

}  // namespace zentu::fakes
