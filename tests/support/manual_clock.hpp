#pragma once
/// A clock whose time a test sets and advances; sleeping moves it to the deadline at once. A
/// thread waiting on it for a deadline (`wait_until`) sleeps until the time is moved past the
/// deadline (set, advanced or slept to) or the thread is woken, so a test drives a worker thread
/// step by step. The clock must outlive its waiters, and a thread that moves the time must not
/// hold a waiter's mutex.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "host/system/clock.hpp"

namespace zentu::fakes {

class ManualClock final : public host::Clock {
public:
    explicit ManualClock(std::chrono::nanoseconds start = {}) : now_(start) {}

    std::chrono::nanoseconds now() override { return now_.load(); }
    void sleep_until(std::chrono::nanoseconds deadline) override {
        ++sleeps;
        set(std::max(now_.load(), deadline));
    }
    bool wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                    std::chrono::nanoseconds deadline,
                    const std::function<bool()>& woken) override {
        const Waiter waiter{&wake, lock.mutex()};
        {
            std::lock_guard guard(waiters_mutex_);
            waiters_.push_back(waiter);
        }
        wake.wait(lock, [&] { return woken() || now_.load() >= deadline; });
        {
            std::lock_guard guard(waiters_mutex_);
            waiters_.erase(std::find(waiters_.begin(), waiters_.end(), waiter));
        }
        return woken();
    }

    void set(std::chrono::nanoseconds time) {
        now_.store(time);
        wake_waiters();
    }
    void advance(std::chrono::nanoseconds by) { set(now_.load() + by); }

    int sleeps = 0;

private:
    struct Waiter {
        std::condition_variable* wake;
        std::mutex* mutex;
        bool operator==(const Waiter&) const = default;
    };

    /// The new time is stored before each waiter's mutex is taken: a waiter either sees it when
    /// it looks, under its mutex, or is asleep on its condition variable when the notice comes.
    /// The waiters' list is copied first so that no waiter's mutex is taken while the list's is
    /// held (a waiter holds its own mutex when it adds itself).
    void wake_waiters() {
        std::vector<Waiter> waiters;
        {
            std::lock_guard guard(waiters_mutex_);
            waiters = waiters_;
        }
        for (const Waiter& waiter : waiters) {
            { std::lock_guard guard(*waiter.mutex); }
            waiter.wake->notify_all();
        }
    }

    std::atomic<std::chrono::nanoseconds> now_;
    std::mutex waiters_mutex_;
    std::vector<Waiter> waiters_;
};

}  // namespace zentu::fakes
