// The host's monotonic clock and its sleep.

#include <ctime>

#include "host/clock.hpp"
#include "host/system_call.hpp"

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

}  // namespace zentu::host
