/*
 * Checks the conversion between elapsed nanoseconds and whole ticks in both directions, for the
 * clock tick and for the fast tick. The first test goes from times to counts with fixed values,
 * the second turns counts into start times and feeds those back. Together they pin the rounding:
 * down when counting, up when finding a start.
 */
#include "host/system/clock.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zentu::host {
namespace {

using std::chrono::nanoseconds;

TEST(Clock, CountsWholeTicksExactlyAlsoAfterLongUptime) {
    struct Row {
        nanoseconds elapsed;
        std::int64_t clock_ticks;
        std::int64_t fast_ticks;
    };
    // One clock tick is 65536 / 1193180 s (54,925,493.2 ns), one fast tick 2048 / 1193180 s
    // (1,716,421.7 ns).
    const std::vector<Row> rows = {
        {nanoseconds(0), 0, 0},
        {nanoseconds(54'925'493), 0, 31},
        {nanoseconds(54'925'494), 1, 32},
        {nanoseconds(1'716'421), 0, 0},
        {nanoseconds(1'716'422), 0, 1},
        {std::chrono::seconds(3), 54, 1747},
        // 50 days of uptime, where multiplying the nanoseconds by 1193180 would overflow.
        {std::chrono::hours(24 * 50), 78'652'001, 2'516'864'062},
    };
    // Both counts come from the same time: 3 s is 54.6 clock ticks and 1747.8 fast ticks, so 54
    // and 1747. A clock tick is 32 fast ticks, which is why both counts step at 54,925,494 ns.
    for (const auto& row : rows) {
        EXPECT_EQ(whole_periods<ClockTicks::period>(row.elapsed), row.clock_ticks)
            << row.elapsed.count();
        EXPECT_EQ(whole_periods<FastTicks::period>(row.elapsed), row.fast_ticks)
            << row.elapsed.count();
    }
}

TEST(Clock, APeriodStartsAtTheFirstNanosecondThatCountsIt) {
    // Around every boundary: one nanosecond before it counts one period less.
    for (const std::int64_t count : {1LL, 2LL, 31LL, 32LL, 1747LL, 78'652'001LL, 2'516'864'062LL}) {
        // The start is rounded up to a whole nanosecond. Tick 1 begins at 54,925,493.2 ns, so a
        // start of 54,925,493 would still count 0, and 54,925,494 is the first that counts 1.
        const nanoseconds clock_start = period_start<ClockTicks::period>(count);
        EXPECT_EQ(whole_periods<ClockTicks::period>(clock_start), count) << count;
        EXPECT_EQ(whole_periods<ClockTicks::period>(clock_start - nanoseconds(1)), count - 1);
        const nanoseconds fast_start = period_start<FastTicks::period>(count);
        EXPECT_EQ(whole_periods<FastTicks::period>(fast_start), count) << count;
        EXPECT_EQ(whole_periods<FastTicks::period>(fast_start - nanoseconds(1)), count - 1);
    }
    EXPECT_EQ(period_start<ClockTicks::period>(1), nanoseconds(54'925'494));
    EXPECT_EQ(period_start<FastTicks::period>(1), nanoseconds(1'716'422));
}

}  // namespace
}  // namespace zentu::host
