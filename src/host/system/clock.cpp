// The host's monotonic clock: its time, its sleep and its timed wait on a condition variable.

#include "host/system/clock.hpp"

#include <ctime>

#include "host/system/system_call.hpp"

namespace zentu::host {

std::chrono::nanoseconds MonotonicClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void MonotonicClock::sleep_until(std::chrono::nanoseconds deadline) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(deadline);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(secs.count());
    ts.tv_nsec = static_cast<long>((deadline - secs).count());
    // The wake-up time is absolute: a sleep run again after an interrupt ends at the same moment.
    retry_interrupted_code(::clock_nanosleep, CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

bool MonotonicClock::wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                                std::chrono::nanoseconds deadline,
                                const std::function<bool()>& woken) {
    // The standard library's steady clock is CLOCK_MONOTONIC, the time line of `now()`.
    static_assert(std::chrono::steady_clock::is_steady);
    const std::chrono::steady_clock::time_point until(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline));
    return wake.wait_until(lock, until, woken);
}

}  // namespace zentu::host
