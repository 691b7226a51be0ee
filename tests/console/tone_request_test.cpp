// The tone request's checks and its arithmetic, on a test clock.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"
#include "tone_harness.hpp"

namespace zentu::tests {
namespace {

// One request with the outcome expected of it: the error code raised, and the note it leaves to be
// played. A row with `error::none` and no note is a request that is accepted but sounds nothing.
struct RequestRow {
    const char* what;
    double frequency_hz;
    double duration_ticks;
    ErrorCode raised;                  ///< error::none when accepted
    std::optional<SoundEvent> note;    ///< the note played first, if any
    std::int64_t note_fast_ticks = 0;  ///< how long it sounds
};

// The length rows fit n = ticks x 22 rounded to the nearest whole number, then n x 1.5 rounded
// down: 0.4 gives 8.8, so n = 9 and 13 fast ticks; 0.0227 gives 0.499, so n = 0; 0.023 gives
// 0.506, so n = 1. Where n is 0 the frequency goes unchecked, which is why 5 Hz passes there.
TEST(ToneRequest, ChecksAndNoteLengthFollowTheRules) {
    const std::vector<RequestRow> rows = {
        {"0.4 ticks: n = 9, 13 fast ticks", 700, 0.4f, error::none, SoundEvent{1704, 1}, 13},
        {"1 tick: n = 22, 33 fast ticks", 700, 1.0, error::none, SoundEvent{1704, 1}, 33},
        {"0.02 ticks plays nothing, even at 5 Hz", 5, 0.02, error::none, std::nullopt},
        {"0.0227 ticks still plays nothing", 5, 0.0227, error::none, std::nullopt},
        {"0.023 ticks rounds to n = 1", 700, 0.023, error::none, SoundEvent{1704, 1}, 1},
        {"36 Hz raises 5", 36, 0.4, error::illegal_function_call, std::nullopt},
        {"1 Hz raises 5", 1, 0.4, error::illegal_function_call, std::nullopt},
        {"a negative frequency raises 5", -1, 0.4, error::illegal_function_call, std::nullopt},
        {"37 Hz plays with divisor 32248", 37, 0.4, error::none, SoundEvent{32248, 1}, 13},
        {"32767 Hz: divisor 36", 32767, 0.4, error::none, SoundEvent{36, 1}, 13},
        {"0 Hz plays above hearing", 0, 0.4, error::none, SoundEvent{18, 1}, 13},
        {"65535.4 ticks: held at 65535 fast ticks", 700, 65535.4, error::none, SoundEvent{1704, 1},
         65535},
        {"65535.5 ticks raises 5", 700, 65535.5, error::illegal_function_call, std::nullopt},
        {"an infinite duration raises 5", 700, std::numeric_limits<double>::infinity(),
         error::illegal_function_call, std::nullopt},
        {"a NaN duration raises 5", 700, std::numeric_limits<double>::quiet_NaN(),
         error::illegal_function_call, std::nullopt},
        {"a negative duration raises 5", 700, -0.4, error::illegal_function_call, std::nullopt},
        {"minus zero raises 5", 700, -0.0, error::illegal_function_call, std::nullopt},
        {"zero does not look at the frequency", 5, 0.0, error::none, std::nullopt},
        {"the tiniest denormal counts as zero", 5,
         static_cast<double>(std::numeric_limits<float>::denorm_min()), error::none, std::nullopt},
        {"a frequency beyond 16 bits overflows", 40000, 0.4, error::overflow, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new harness for each row starts the clock at 0 again, so the first note begins at fast
        // tick 1 whatever the row before it played.
        ToneHarness h;
        ErrorCode raised = error::none;
        try {
            h.tone.sound(row.frequency_hz, row.duration_ticks);
        } catch (const RunTimeError& failure) {
            raised = failure.code();
        }
        EXPECT_EQ(raised, row.raised);
        // Play everything out.
        h.advance_fast_ticks(70000);
        // 70000 fast ticks outlast the longest row, whose note ends at 1 + 65535 = 65536.
        EXPECT_FALSE(h.player.state().running);
        if (row.note) {
            // One event starts the note and one ends it. For 0.4 ticks the silence falls at 1 + 13
            // = 14.
            ASSERT_EQ(h.sound.events().size(), 2u);
            EXPECT_EQ(h.sound.events()[0], *row.note);
            EXPECT_EQ(h.sound.events()[1],
                      (SoundEvent{0, row.note->fast_tick + row.note_fast_ticks}));
        } else {
            // Holds for refused, zero and too short requests alike: with nothing sounding, not
            // even a silence is recorded.
            EXPECT_TRUE(h.sound.events().empty());
        }
    }
}

// The 0 row cannot come from a division. Its divisor of 18 is below the 36 of 32767 Hz, so it
// sounds higher than that.
TEST(ToneRequest, DivisorIsTheTimerClockOverTheFrequencyRoundedDown) {
    const std::vector<std::pair<int, std::uint16_t>> rows = {
        {37, 32248}, {700, 1704}, {27000, 44}, {32767, 36}, {0, 18}};
    for (const auto& [frequency_hz, divisor] : rows) {
        EXPECT_EQ(console::tone_divisor(frequency_hz), divisor) << frequency_hz;
    }
}

TEST(ToneRequest, ZeroDurationSilencesAtOnceAndEmptiesTheQueue) {
    ToneHarness h;
    h.tone.sound(700, 1.0);
    h.tone.sound(900, 1.0);
    h.advance_fast_ticks(5);
    // At fast tick 5 the first note, which would last until 34, is still sounding and the second
    // is queued. The 5 Hz would matter only if the frequency were looked at.
    h.tone.sound(5, 0.0);
    EXPECT_FALSE(h.player.state().running);
    const auto state = h.player.state();
    EXPECT_EQ(state.queued_notes, 0);
    EXPECT_EQ(state.queue_bytes, 0u);
    EXPECT_EQ(state.remaining_fast_ticks, 0);
    ASSERT_EQ(h.sound.events().size(), 2u);
    EXPECT_EQ(h.sound.events()[1], (SoundEvent{0, 5}));
    // The queued second note never sounds.
    h.advance_fast_ticks(100);
    EXPECT_EQ(h.sound.events().size(), 2u);
}

TEST(ToneRequest, RejectedRequestQueuesNothing) {
    ToneHarness h;
    h.tone.sound(700, 1.0);
    h.tone.sound(700, 1.0);
    // A bad frequency is found only after the wait for the player.
    EXPECT_THROW(h.tone.sound(20, 1.0), RunTimeError);
    // The first note begins at 1 and lasts 33 fast ticks, so its last one starts at 33. The
    // request's own wait moved the test clock there.
    EXPECT_EQ(h.now_fast_ticks(), 33);
    // Only the second note is left in the queue; the first is still sounding and no longer counts
    // as queued.
    EXPECT_EQ(h.player.state().queued_notes, 1);
    // A negative duration is refused before any wait.
    EXPECT_THROW(h.tone.sound(700, -1.0), RunTimeError);
    EXPECT_EQ(h.now_fast_ticks(), 33);
}

}  // namespace
}  // namespace zentu::tests
