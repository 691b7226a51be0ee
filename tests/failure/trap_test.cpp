#include "failure/trap.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "errors/raise_error.hpp"
#include "support/raised_error.hpp"

namespace zentu::failure {
namespace {

/// A division that the processor itself refuses: kept out of the sanitizer's checks and out of the
/// optimiser's reach, so that a zero divisor really traps.
__attribute__((noinline, no_sanitize("undefined"))) int divide_on_the_processor(int dividend,
                                                                                int divisor) {
    volatile int left = dividend;
    volatile int right = divisor;
    return left / right;
}

std::optional<RunTimeError> run_trapped(const std::function<void()>& body) {
    return fakes::raised_by([&] { run_with_division_trap(body); });
}

void divide_by_zero() {
    static_cast<void>(divide_on_the_processor(1, 0));
}

void marker_handler(int) {}

/// The SIGFPE action currently in force.
struct sigaction current_action() {
    struct sigaction action {};
    sigaction(SIGFPE, nullptr, &action);
    return action;
}

/// Puts a recognisable SIGFPE action in place for one test and the original one back after it.
class DivisionTrapTest : public testing::Test {
protected:
    void SetUp() override {
        struct sigaction marker {};
        marker.sa_handler = marker_handler;
        sigemptyset(&marker.sa_mask);
        sigaction(SIGFPE, &marker, &original_);
    }
    void TearDown() override { sigaction(SIGFPE, &original_, nullptr); }

    static void expect_marker_in_place() {
        const auto action = current_action();
        EXPECT_EQ(action.sa_flags & SA_SIGINFO, 0);
        EXPECT_EQ(action.sa_handler, &marker_handler);
    }

private:
    struct sigaction original_ {};
};

TEST_F(DivisionTrapTest, RealDivisionByZeroBecomesErrorElevenAtTheFaultingCode) {
    const auto first = run_trapped(divide_by_zero);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->code(), error::division_by_zero);
    ASSERT_TRUE(first->site().has_value());

    // The location is the faulting instruction's distance from the load base: inside the dividing
    // function, and the same for a second trap there (SIGFPE is not left blocked by the first).
    const auto function_address = reinterpret_cast<std::uintptr_t>(&divide_on_the_processor);
    Dl_info object{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(function_address), &object), 0);
    const std::uintptr_t function_offset =
        function_address - reinterpret_cast<std::uintptr_t>(object.dli_fbase);
    const std::uintptr_t trap_offset =
        (std::uintptr_t{first->site()->segment} << 16) | first->site()->offset;
    EXPECT_GE(trap_offset, function_offset & 0xFFFFFFFFu);
    EXPECT_LT(trap_offset, (function_offset & 0xFFFFFFFFu) + 4096);

    const auto second = run_trapped(divide_by_zero);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->code(), error::division_by_zero);
    EXPECT_EQ(second->site(), first->site());

    expect_marker_in_place();
}

TEST_F(DivisionTrapTest, BodyWithoutTrapRunsAndOtherErrorsPassThrough) {
    int result = 0;
    EXPECT_FALSE(run_trapped([&] { result = divide_on_the_processor(42, 6); }).has_value());
    EXPECT_EQ(result, 7);
    expect_marker_in_place();

    const CallSite site(0x0102, 0x0304);
    const auto raised = run_trapped([&] { raise_error(error::file_not_found, site); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->code(), error::file_not_found);
    EXPECT_EQ(raised->site(), site);
    expect_marker_in_place();
}

TEST_F(DivisionTrapTest, InnerRunGivesTheJumpPointBackToTheOuterOne) {
    std::optional<RunTimeError> inner;
    const auto outer = run_trapped([&] {
        inner = run_trapped(divide_by_zero);
        divide_by_zero();
    });
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(inner->code(), error::division_by_zero);
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(outer->code(), error::division_by_zero);
    expect_marker_in_place();
}

TEST_F(DivisionTrapTest, InstallAndRemoveKeepTheActionFound) {
    install_division_trap();
    EXPECT_NE(current_action().sa_flags & SA_SIGINFO, 0);
    install_division_trap();  // a second install must not save the trap as the action found
    const auto during = run_trapped(divide_by_zero);
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(during->code(), error::division_by_zero);
    // The run leaves a trap that it did not install in place.
    EXPECT_NE(current_action().sa_flags & SA_SIGINFO, 0);
    remove_division_trap();
    expect_marker_in_place();
    remove_division_trap();
    expect_marker_in_place();
}

TEST_F(DivisionTrapTest, ATrapLandsInTheRunOfItsOwnThread) {
    // The other thread's run begins first, then the main thread's; the other thread divides by
    // zero while both runs are in their bodies.
    const std::thread::id main_thread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool other_in_body = false;
    bool main_in_body = false;
    std::optional<RunTimeError> on_other;
    std::thread other([&] {
        on_other = run_trapped([&] {
            std::unique_lock lock(mutex);
            other_in_body = true;
            changed.notify_all();
            changed.wait(lock, [&] { return main_in_body; });
            lock.unlock();
            divide_by_zero();
        });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return other_in_body; });
    }
    const auto on_main = run_trapped([&] {
        std::unique_lock lock(mutex);
        main_in_body = true;
        changed.notify_all();
        lock.unlock();
        other.join();
        // The other run has ended; this one still has the trap.
        divide_by_zero();
    });
    ASSERT_EQ(std::this_thread::get_id(), main_thread) << "a trap jumped into another thread";
    ASSERT_TRUE(on_other.has_value());
    EXPECT_EQ(on_other->code(), error::division_by_zero);
    ASSERT_TRUE(on_main.has_value());
    EXPECT_EQ(on_main->code(), error::division_by_zero);
    expect_marker_in_place();
}

}  // namespace
}  // namespace zentu::failure
