#pragma once
/// A tone generator on a test clock, with a sound output that records what it was told.

#include <chrono>
#include <cstdint>
#include <vector>

#include "console/note_player.hpp"
#include "console/tone_generator.hpp"
#include "host/system/clock.hpp"
#include "support/manual_clock.hpp"
#include "support/recording_sound.hpp"

namespace zentu::tests {

using fakes::RecordingSound;
using fakes::SoundEvent;

/// One fast tick on the clock, rounded up to whole nanoseconds.
inline std::chrono::nanoseconds fast_ticks_ns(std::int64_t count) {
    return std::chrono::nanoseconds((count * 2048LL * 1'000'000'000LL + host::timer_input_hz - 1) /
                                    host::timer_input_hz);
}

struct ToneHarness {
    fakes::ManualClock clock;
    RecordingSound sound;
    console::NotePlayer player{clock, sound};
    console::ToneGenerator tone{player};

    std::int64_t now_fast_ticks() { return clock.fast_ticks(); }
    /// Lets `count` fast ticks pass and has the player catch up with them.
    void advance_fast_ticks(std::int64_t count) {
        clock.set(fast_ticks_ns(now_fast_ticks() + count));
        player.state();
    }
};

}  // namespace zentu::tests
