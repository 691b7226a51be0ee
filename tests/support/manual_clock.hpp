#pragma once
/// A clock whose time a test sets and advances; sleeping moves it to the deadline at once.

#include <algorithm>
#include <chrono>

#include "host/clock.hpp"

namespace zentu::fakes {

class ManualClock final : public host::Clock {
public:
    explicit ManualClock(std::chrono::nanoseconds start = {}) : now_(start) {}

    std::chrono::nanoseconds now() override { return now_; }
    void sleep_until(std::chrono::nanoseconds deadline) override {
        now_ = std::max(now_, deadline);
        ++sleeps;
    }

    void set(std::chrono::nanoseconds time) { now_ = time; }
    void advance(std::chrono::nanoseconds by) { now_ += by; }

    int sleeps = 0;

private:
    std::chrono::nanoseconds now_;
};

}  // namespace zentu::fakes
