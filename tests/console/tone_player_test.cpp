// The note player's timing and the waiting rule of the tone request, on a test clock; and the
// driver thread on the test clock and on the host clock.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "support/thread_signals.hpp"
#include "tone_harness.hpp"

namespace zentu::tests {
namespace {

/// The attention tone's ten frequencies, in the order the dialogue asks for them.
constexpr std::array<int, 10> attention_hz = {700,   9000, 1050,  13500, 1400,
                                              18000, 1750, 22500, 2100,  27000};
constexpr float attention_ticks = 0.4f;
constexpr std::int64_t note_fast_ticks = 13;

/// Makes the ten requests; returns the fast tick at which each one returned.
std::array<std::int64_t, 10> attention_tone(ToneHarness& h) {
    std::array<std::int64_t, 10> returned_at{};
    for (std::size_t i = 0; i < attention_hz.size(); ++i) {
        h.tone.sound(attention_hz[i], attention_ticks);
        returned_at[i] = h.now_fast_ticks();
    }
    return returned_at;
}

TEST(NotePlayer, EachLaterRequestWaitsForTheLastTickOfTheNoteTwoBeforeIt) {
    ToneHarness h;
    const auto returned_at = attention_tone(h);
    // The first two queue at once; request k (from 1) returns when note k - 2, begun at fast
    // tick 1 + 13 (k - 3), is in its last fast tick.
    for (std::size_t i = 0; i < returned_at.size(); ++i) {
        const std::int64_t expected =
            i < 2 ? 0 : 1 + note_fast_ticks * static_cast<std::int64_t>(i - 2) + 12;
        EXPECT_EQ(returned_at[i], expected) << "request " << i + 1;
    }
    // When the tenth returns: the ninth and tenth queued, one fast tick of the eighth left.
    const auto state = h.player.state();
    EXPECT_EQ(state.queued_notes, 2);
    EXPECT_EQ(state.queue_bytes, 2 * console::note_bytes);
    EXPECT_LE(state.remaining_fast_ticks, 1);
    EXPECT_TRUE(state.running);
}

TEST(NotePlayer, NotesFollowWithoutAGapAndThePlayerStopsWhenTheQueueRunsDry) {
    ToneHarness h;
    attention_tone(h);
    h.tone.wait_for_silence();
    // The beep's wait ends with the tick that finds the queue empty.
    EXPECT_EQ(h.now_fast_ticks(), 1 + 10 * note_fast_ticks);
    EXPECT_FALSE(h.player.state().running);
    ASSERT_EQ(h.sound.events().size(), 11u);
    for (std::size_t i = 0; i < attention_hz.size(); ++i) {
        EXPECT_EQ(h.sound.events()[i],
                  (SoundEvent{console::tone_divisor(attention_hz[i]),
                              1 + note_fast_ticks * static_cast<std::int64_t>(i)}));
    }
    EXPECT_EQ(h.sound.events().back(), (SoundEvent{0, 1 + 10 * note_fast_ticks}));
}

TEST(NotePlayer, StopDropsTheQueuedNotesAndCutsTheSoundingOne) {
    ToneHarness h;
    attention_tone(h);
    h.tone.stop();
    EXPECT_FALSE(h.player.state().running);
    h.advance_fast_ticks(100);
    // Eight notes began; the eighth is cut in its last fast tick, the ninth and tenth never sound.
    ASSERT_EQ(h.sound.events().size(), 9u);
    EXPECT_EQ(h.sound.events()[7].divisor, console::tone_divisor(22500));
    EXPECT_EQ(h.sound.events().back(), (SoundEvent{0, 8 * note_fast_ticks}));
}

TEST(NotePlayer, StartsAgainAfterRunningDry) {
    ToneHarness h;
    h.tone.sound(700, attention_ticks);
    h.advance_fast_ticks(50);
    EXPECT_FALSE(h.player.state().running);
    const std::int64_t restart = h.now_fast_ticks();
    h.tone.sound(1050, attention_ticks);
    EXPECT_TRUE(h.player.state().running);
    h.advance_fast_ticks(50);
    ASSERT_EQ(h.sound.events().size(), 4u);
    EXPECT_EQ(h.sound.events()[2], (SoundEvent{console::tone_divisor(1050), restart + 1}));
    EXPECT_EQ(h.sound.events()[3], (SoundEvent{0, restart + 1 + note_fast_ticks}));
}

TEST(NotePlayer, QueueIsARingOfFiveByteNotes) {
    // Added straight to the player, past the tone request's waits: 38 notes fill 190 bytes, and
    // the notes come out in order across the ring's end.
    ToneHarness h;
    for (std::uint16_t i = 0; i < 38; ++i) h.player.add({2, static_cast<std::uint16_t>(100 + i)});
    EXPECT_EQ(h.player.state().queue_bytes, 190u);
    h.advance_fast_ticks(200);
    ASSERT_EQ(h.sound.events().size(), 39u);
    for (std::size_t i = 0; i < 38; ++i) {
        EXPECT_EQ(h.sound.events()[i].divisor, 100 + i);
        EXPECT_EQ(h.sound.events()[i].fast_tick, 1 + 2 * static_cast<std::int64_t>(i));
    }
    // A second round starts where the first left the ring.
    for (std::uint16_t i = 0; i < 30; ++i) h.player.add({1, static_cast<std::uint16_t>(500 + i)});
    h.advance_fast_ticks(200);
    ASSERT_EQ(h.sound.events().size(), 39u + 31u);
    EXPECT_EQ(h.sound.events()[39 + 29].divisor, 529);
}

TEST(NotePlayer, DriverPlaysEachChangeWhenTheTestClockReachesIt) {
    fakes::ManualClock clock;
    RecordingSound sound;
    console::NotePlayer player(clock, sound);
    ASSERT_TRUE(player.start_driver());
    player.add({3, 100});
    player.add({2, 200});
    // Nothing asks the player anything: the driver wakes when the clock passes its next change,
    // and plays no more than the clock allows.
    const std::vector<std::pair<std::int64_t, SoundEvent>> steps = {
        {1, {100, 1}}, {3, {}}, {4, {200, 4}}, {6, {0, 6}}};
    std::vector<SoundEvent> expected;
    for (const auto& [fast_tick, event] : steps) {
        clock.set(fast_ticks_ns(fast_tick));
        if (event.fast_tick == 0) continue;
        expected.push_back(event);
        EXPECT_EQ(sound.wait_for_count(expected.size()), expected) << "fast tick " << fast_tick;
    }
    EXPECT_FALSE(player.state().running);
    EXPECT_EQ(sound.events(), expected);
}

TEST(NotePlayer, DriverThreadPlaysTheNotesWithoutBeingAsked) {
    host::MonotonicClock clock;
    RecordingSound sound;
    console::NotePlayer player(clock, sound);
    player.start_driver();
    console::ToneGenerator tone(player);
    tone.sound(700, attention_ticks);
    tone.sound(1050, attention_ticks);
    // Nothing asks the player anything now: the driver alone starts the second note and stops.
    // Should this thread lose the processor for a whole note between the requests, the first
    // note ends before the second is queued: silence between them, and the second request
    // starts the player again.
    const auto events = fakes::divisors(sound.wait_for_silence_after(1136));
    const std::vector<std::uint16_t> in_time = {1704, 1136, 0};
    const std::vector<std::uint16_t> queued_late = {1704, 0, 1136, 0};
    EXPECT_TRUE(events == in_time || events == queued_late) << ::testing::PrintToString(events);
}

TEST(NotePlayer, ASignalSentWhileTheDriverRunsIsHandledOnTheMainThread) {
    if (!fakes::threads_counted_exactly) GTEST_SKIP() << "the sanitizer runs a thread of its own";
    const auto threads_before = fakes::thread_ids();
    host::MonotonicClock clock;
    RecordingSound sound;
    console::NotePlayer player(clock, sound);
    ASSERT_TRUE(player.start_driver());

    // Only the driver could take the signal now: it would, on its way out of its wait, before it
    // plays the silence at the end of the notes.
    const fakes::ProcessSignalProbe probe;
    probe.send();
    console::ToneGenerator tone(player);
    tone.sound(700, attention_ticks);
    tone.sound(1050, attention_ticks);
    EXPECT_FALSE(sound.wait_for_silence_after(1136).empty());
    EXPECT_EQ(probe.handled_on(), 0) << "taken by the driver";
    EXPECT_EQ(probe.let_through(), ::gettid());

    // The driver has run: the mask it shows is the one it keeps.
    const auto driver = fakes::new_threads(threads_before, fakes::thread_ids());
    ASSERT_EQ(driver.size(), 1u);
    const std::uint64_t blocked = fakes::blocked_signals(driver.front());
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH})
        EXPECT_TRUE(fakes::blocks(blocked, signal_number)) << strsignal(signal_number);
}

}  // namespace
}  // namespace zentu::tests
