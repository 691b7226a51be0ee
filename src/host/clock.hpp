#pragma once
/// The PC timer as the monotonic clock: clock ticks of 65536 / 1193180 s, fast ticks of 2048 / 1193180 s.

#include <chrono>
#include <cstdint>
#include <ratio>

namespace zentu::host {

inline constexpr std::int64_t timer_input_hz = 1193180;
using ClockTicks = std::chrono::duration<std::int64_t, std::ratio<65536, timer_input_hz>>;
using FastTicks = std::chrono::duration<std::int64_t, std::ratio<2048, timer_input_hz>>;

class Clock {
public:
    virtual ~Clock() = default;
    /// Time since an arbitrary fixed point, monotonic.
    virtual std::chrono::nanoseconds now() = 0;
    /// Sleeps (never spins) until `now()` reaches `deadline`.
    virtual void sleep_until(std::chrono::nanoseconds deadline) = 0;

    /// Whole clock ticks elapsed since the clock's fixed point.
    std::int64_t ticks() { return whole_periods(now(), ClockTicks::period{}); }
    /// Whole fast ticks elapsed since the clock's fixed point.
    std::int64_t fast_ticks() { return whole_periods(now(), FastTicks::period{}); }

    /// Whole periods of num/den seconds in `elapsed`, without the overflow that multiplying the
    /// nanosecond count by den would give after a few days of uptime.
    template <std::intmax_t num, std::intmax_t den>
    static constexpr std::int64_t whole_periods(std::chrono::nanoseconds elapsed,
                                                std::ratio<num, den>) {
        constexpr std::int64_t period_ns_times_den = num * 1'000'000'000LL;
        const std::int64_t ns = elapsed.count();
        const std::int64_t whole = ns / period_ns_times_den;
        const std::int64_t rest = ns % period_ns_times_den;
        return whole * den + rest * den / period_ns_times_den;
    }
};

/// The host's monotonic clock.
class MonotonicClock final : public Clock {
public:
    std::chrono::nanoseconds now() override;
    void sleep_until(std::chrono::nanoseconds deadline) override;
};

}  // namespace zentu::host
