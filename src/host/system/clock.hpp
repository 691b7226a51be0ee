#pragma once
/// The PC timer as the monotonic clock: clock ticks of 65536 / 1193180 s, fast ticks of 2048 /
/// 1193180 s.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ratio>

namespace zentu::host {

inline constexpr std::int64_t timer_input_hz = 1193180;
using ClockTicks = std::chrono::duration<std::int64_t, std::ratio<65536, timer_input_hz>>;
using FastTicks = std::chrono::duration<std::int64_t, std::ratio<2048, timer_input_hz>>;

/// Nanoseconds per period of `Period` seconds, as a reduced fraction.
template <class Period>
using NanosecondsPer = std::ratio_divide<Period, std::nano>;

/// Whole periods of `Period` seconds in `elapsed`. The products are split so that they cannot
/// overflow however long the machine has been up (multiplying the nanosecond count by the
/// period's denominator would after a few days).
template <class Period>
constexpr std::int64_t whole_periods(std::chrono::nanoseconds elapsed) {
    using Ns = NanosecondsPer<Period>;
    const std::int64_t ns = elapsed.count();
    return ns / Ns::num * Ns::den + ns % Ns::num * Ns::den / Ns::num;
}

/// The first moment, counted like `elapsed` above, at which `whole_periods` gives `count`.
template <class Period>
constexpr std::chrono::nanoseconds period_start(std::int64_t count) {
    using Ns = NanosecondsPer<Period>;
    return std::chrono::nanoseconds(count / Ns::den * Ns::num +
                                    (count % Ns::den * Ns::num + Ns::den - 1) / Ns::den);
}

class Clock {
public:
    virtual ~Clock() = default;
    /// Time since an arbitrary fixed point, monotonic.
    virtual std::chrono::nanoseconds now() = 0;
    /// Sleeps (never spins) until `now()` reaches `deadline`.
    virtual void sleep_until(std::chrono::nanoseconds deadline) = 0;
    /// Waits on `wake` until `woken()` is true or `now()` reaches `deadline`, whichever is
    /// first; true when `woken()` is. `lock` holds the mutex that guards what `woken` reads, on
    /// entry and on return, and is released while the wait sleeps; whoever changes that state
    /// does so under the mutex and then notifies `wake`. A clock whose time is set by hand must
    /// wake such a waiter itself when its time passes the deadline: this is the only way a
    /// thread waits for a moment on the clock while staying open to be woken early.
    virtual bool wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                            std::chrono::nanoseconds deadline,
                            const std::function<bool()>& woken) = 0;

    /// Whole clock ticks elapsed since the clock's fixed point.
    std::int64_t ticks() { return whole_periods<ClockTicks::period>(now()); }
    /// Whole fast ticks elapsed since the clock's fixed point.
    std::int64_t fast_ticks() { return whole_periods<FastTicks::period>(now()); }
};

/// The host's monotonic clock: CLOCK_MONOTONIC, the clock of `std::chrono::steady_clock`, on
/// which a condition variable's timed wait runs.
class MonotonicClock final : public Clock {
public:
    std::chrono::nanoseconds now() override;
    void sleep_until(std::chrono::nanoseconds deadline) override;
    bool wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                    std::chrono::nanoseconds deadline, const std::function<bool()>& woken) override;
};

}  // namespace zentu::host
