// The key poll (what it reports and what it throws away) and the timed pause (its length in clock
// ticks and the keys that end it), on a manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/raise_error.hpp"
#include "keyboard_harness.hpp"
#include "support/raised_error.hpp"

namespace zentu::console {
namespace {

using std::string;
using std::chrono::nanoseconds;

// Checks the key poll, which takes at most one key and returns without waiting for one, and the
// timed pause, which counts clock ticks until its time is up or a key goes down. Waiting moves the
// manual clock, so a test reads the length of a pause from the clock and even a pause of many
// hours costs no real time. Both work on the same key buffer: what ends a pause is left there for
// the next poll or line input. A tick is 65536 / 1193180 of a second, about 54.93 ms.
constexpr double tick_ns = 65536.0e9 / 1193180.0;

/// The first moment of clock tick `tick` (small ticks only: the conversion is exact there).
nanoseconds tick_start(std::int64_t tick) {
    // Rounded up because a tick rarely starts on a whole nanosecond: tick 1 starts at about
    // 54925493.2 ns, and rounding down would give a moment that still belongs to tick 0.
    return std::chrono::ceil<nanoseconds>(host::ClockTicks(tick));
}

// Keeps the fraction, so callers compare with a tolerance; 1e-6 of a tick is about 55 ns, more
// than the rounding to whole nanoseconds can add.
double tick_periods(nanoseconds duration) {
    return static_cast<double>(duration.count()) / tick_ns;
}

TEST(KeyPoll, ReportsCharacterKeysAndTheListedExtendedKeys) {
    struct Case {
        const char* name;
        Keys keys;
        string result;
    };
    // A character key gives one character; an extended key gives two, a 0 and its scan code, as F1
    // with scan code 59 gives 0 and ";". The results that start with 0 need an explicit length.
    // Ctrl-C is an ordinary character here and raises nothing. Keys outside the list are dropped
    // within the same poll, which goes on to the next waiting key and returns an empty text when
    // none is left.
    const std::vector<Case> cases{
        {"no key", {}, ""},
        {"q", keys_of({"q"}), "q"},
        {"Enter", keys_of({pc::enter}), "\r"},
        {"Ctrl-C is the character 3", keys_of({pc::ctrl_c}), "\x03"},
        {"a byte above 127", keys_of({"\x82"}), "\x82"},
        {"F1", keys_of({pc::f1}), string("\0;", 2)},
        {"Shift-F1", keys_of({host::PcKey{0, 84}}), string("\0\x54", 2)},
        {"Alt-F12", keys_of({host::PcKey{0, 140}}), string("\0\x8c", 2)},
        {"Alt-A", keys_of({host::PcKey{0, 30}}), string("\0\x1e", 2)},
        {"Alt-Z", keys_of({host::PcKey{0, 44}}), string("\0\x2c", 2)},
        {"Alt-=", keys_of({host::PcKey{0, 131}}), string("\0\x83", 2)},
        {"Del", keys_of({pc::del}), string("\0\x53", 2)},
        {"Ctrl-PgUp", keys_of({host::PcKey{0, 132}}), string("\0\x84", 2)},
        {"Shift-Tab", keys_of({host::PcKey{0, 15}}), string("\0\x0f", 2)},
        {"Ctrl-2", keys_of({host::PcKey{0, 3}}), string("\0\x03", 2)},
        {"Ctrl-PrtSc", keys_of({pc::ctrl_print_screen}), string("\0\x72", 2)},
        {"Alt-Backspace is thrown away", keys_of({pc::alt_backspace}), ""},
        {"the break code is thrown away", keys_of({pc::break_code}), ""},
        {"thrown-away keys are skipped", keys_of({pc::break_code, host::PcKey{0, 28}, "q"}), "q"},
        {"Alt-Enter, Ctrl-Up, Alt-[ and the keypad centre",
         keys_of({host::PcKey{0, 28}, host::PcKey{0, 141}, host::PcKey{0, 26}, host::PcKey{0, 76}}),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardHarness h;
        h.screen.screen.clear_screen();
        const auto presents = h.screen.display.presents.size();
        // With a gap of 0 the keys are down from the start, so the clock need not move before the
        // poll.
        h.press_together(c.keys, 0ns);
        EXPECT_EQ(h.keyboard.key_poll(), c.result);
        EXPECT_EQ(h.screen.display.presents.size(), presents) << "the poll writes nothing";
        EXPECT_FALSE(h.screen.screen.state().cursor_shown);
    }
}

TEST(KeyPoll, TakesKeysInOrderAndWaitsOnlyBrieflyWhenNoneIsThere) {
    KeyboardHarness h;
    h.press_together(keys_of({"ab", pc::f1}), 0ns);
    // Goes down at 5s, far beyond the short wait of an empty poll, so the fourth poll finds
    // nothing.
    h.press(keys_of({"c"}), 5s);
    EXPECT_EQ(h.keyboard.key_poll(), "a");
    EXPECT_EQ(h.keyboard.key_poll(), "b");
    EXPECT_EQ(h.keyboard.key_poll(), string("\0;", 2));
    EXPECT_EQ(h.keyboard.key_poll(), "");
    EXPECT_GE(h.clock.now(), 1ms) << "an empty poll sleeps a little instead of spinning";
    EXPECT_LE(h.clock.now(), std::chrono::milliseconds(Keyboard::empty_poll_wait_ms));
    // A key that goes down exactly at the current time counts as waiting.
    h.clock.set(5s);
    EXPECT_EQ(h.keyboard.key_poll(), "c");
}

TEST(KeyPoll, RedirectedInputGivesOneByteAPollAndEndsAtItsEnd) {
    KeyboardHarness h(start_at(1, 1), Streams{true, string("q\0", 2), false});
    EXPECT_EQ(h.keyboard.key_poll(), "q");
    // The 0 byte comes through unchanged as a single character, unlike in the line input, where it
    // turns into 254.
    EXPECT_EQ(h.keyboard.key_poll(), string(1, '\0'));
    // At the end of the input an empty result would look like "no key yet", and a program polling
    // in a loop would go on for good.
    EXPECT_THROW(h.keyboard.key_poll(), NormalEnd);
}

TEST(TimedPause, LastsTTicksFromATickBoundary) {
    struct Case {
        std::int32_t seconds;
        std::int64_t ticks;
    };
    // The ticks are the seconds times 18.2, rounded to the nearest whole: 3 gives 54.6 and so 55,
    // 5 gives 91, 8 gives 145.6 and so 146. The largest value tells this factor from the exact
    // tick rate of about 18.2065: 131071 * 18.2 is 2385492.2, while the exact rate would give over
    // 800 ticks more.
    const std::vector<Case> cases{{1, 18}, {3, 55}, {4, 73}, {5, 91}, {8, 146}, {131071, 2385492}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        KeyboardHarness h;
        h.clock.set(tick_start(1000));
        h.keyboard.timed_pause(c.seconds);
        EXPECT_NEAR(tick_periods(h.clock.now() - tick_start(1000)), static_cast<double>(c.ticks),
                    1e-6);
    }
}

TEST(TimedPause, ThreeSecondsLastBetween54And55TickPeriods) {
    struct Case {
        const char* name;
        nanoseconds start;
        double shortest;
        double longest;
    };
    // The pause ends on a tick boundary, so the part of the first tick that has already passed is
    // missing from its length. 27 ms is about 0.49 of a tick, which leaves 55 - 0.49 = 54.51. At
    // 50 days the uptime in milliseconds no longer fits in 32 bits.
    const std::vector<Case> cases{
        {"from a tick boundary", tick_start(7), 55.0 - 1e-6, 55.0 + 1e-6},
        {"just before a boundary", tick_start(8) - 1ns, 54.0, 54.0 + 1e-6},
        {"in the middle of a tick", tick_start(7) + 27ms, 54.4, 54.6},
        {"after 50 days up", std::chrono::hours(24 * 50) + 123456789ns, 54.0, 55.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardHarness h;
        h.clock.set(c.start);
        h.keyboard.timed_pause(3);
        const double periods = tick_periods(h.clock.now() - c.start);
        EXPECT_GE(periods, c.shortest);
        EXPECT_LE(periods, c.longest);
    }
}

TEST(TimedPause, AKeyGoingDownEndsItAndStaysInTheBuffer) {
    KeyboardHarness h;
    h.keys.press_at(1s, host::PcKey{'x', 0});
    h.keyboard.timed_pause(3);
    EXPECT_EQ(h.clock.now(), 1s);
    // The pause notices the key without taking it.
    EXPECT_EQ(h.keyboard.key_poll(), "x");
}

TEST(TimedPause, TheKeyThatEndedItIsTheFirstByteOfTheNextLineInput) {
    KeyboardHarness h;
    h.keys.press_at(1s, host::PcKey{'n', 0});
    // These keys go down after the pause has ended at 1s, while the line input is waiting; the "n"
    // has to survive the clear in between.
    h.keys.type_at(2s, "ame");
    h.keys.press_at(3s, pc::enter);
    h.keyboard.timed_pause(3);
    h.screen.screen.clear_screen();
    EXPECT_EQ(h.keyboard.line_input("> "), "name");
}

TEST(TimedPause, KeysTypedBeforeItDoNotEndIt) {
    KeyboardHarness h;
    h.clock.set(tick_start(100));
    // The keys go down at the very moment the pause starts and still count as typed before it.
    h.keys.type_at(tick_start(100), "ab");
    h.keyboard.timed_pause(3);
    EXPECT_NEAR(tick_periods(h.clock.now() - tick_start(100)), 55.0, 1e-6);
    EXPECT_EQ(h.keyboard.key_poll(), "a");
    EXPECT_EQ(h.keyboard.key_poll(), "b");
}

TEST(TimedPause, AModifierAloneEndsItAndLeavesNoKey) {
    KeyboardHarness h;
    h.keys.bare_press_at(1s);
    h.keyboard.timed_pause(3);
    EXPECT_EQ(h.clock.now(), 1s);
    // A modifier pressed alone puts no character in the buffer, so there is nothing to take.
    EXPECT_EQ(h.keyboard.key_poll(), "");
}

TEST(TimedPause, WithoutATimeLimitItWaitsForAKey) {
    // 131071 is the largest timed value; 0, negative values and anything from 131072 up mean no
    // limit. The last entry is the smallest 32-bit number, written as a difference because
    // 2147483648 does not fit in an int.
    for (std::int32_t seconds : {0, -1, 131072, -2147483647 - 1}) {
        SCOPED_TRACE(seconds);
        KeyboardHarness h;
        h.keys.bare_press_at(std::chrono::hours(30));
        h.keyboard.timed_pause(seconds);
        EXPECT_EQ(h.clock.now(), std::chrono::hours(30));
    }
}

TEST(TimedPause, ARedrawRequestDoesNotEndIt) {
    KeyboardHarness h;
    h.clock.set(tick_start(10));
    h.keys.redraw_at(tick_start(10) + 1s);
    h.keyboard.timed_pause(3);
    // The request comes 1s into the pause, yet the length is still the full 55 ticks: the wait
    // resumes with its old end and does not start over.
    EXPECT_NEAR(tick_periods(h.clock.now() - tick_start(10)), 55.0, 1e-6);
    EXPECT_EQ(h.screen.display.presents.size(), 1u) << "the screen was drawn again";
}

TEST(TimedPause, CtrlBreakEndsItAndBreaksTheNextLineInput) {
    KeyboardHarness h;
    h.keys.press_at(1s, pc::break_code);
    h.keyboard.timed_pause(3);
    EXPECT_EQ(h.clock.now(), 1s);
    // The break stays in the buffer after the pause and takes effect here. A key poll in between
    // would have thrown it away.
    EXPECT_EQ(fakes::code_raised_by([&] { h.keyboard.line_input("> "); }), 0x800D);
}

TEST(TimedPause, RedirectedInputWaitsItsTimeWithoutReading) {
    KeyboardHarness h(start_at(1, 1), Streams{true, "q", false});
    h.clock.set(tick_start(20));
    h.keyboard.timed_pause(3);
    EXPECT_NEAR(tick_periods(h.clock.now() - tick_start(20)), 55.0, 1e-6);
    // Without a limit and without a keyboard this would wait for ever, so it returns at once and
    // the clock stands still.
    h.keyboard.timed_pause(0);
    EXPECT_NEAR(tick_periods(h.clock.now() - tick_start(20)), 55.0, 1e-6) << "no key can come";
    // The pause must leave the "q" for whoever reads the input next.
    EXPECT_EQ(h.bytes.position(), 0u);
}

}  // namespace
}  // namespace zentu::console
