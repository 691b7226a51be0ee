#include "host/system/worker_thread.hpp"

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "support/thread_signals.hpp"

namespace zentu::host {
namespace {

/// Signals sent to the process, which a worker thread must leave to the main thread.
constexpr int asynchronous[] = {SIGTERM,  SIGHUP,  SIGINT,  SIGQUIT, SIGTSTP, SIGCONT,
                                SIGWINCH, SIGPIPE, SIGUSR1, SIGALRM, SIGCHLD};
/// Faults of the thread's own instructions, which it must take itself.
constexpr int faults[] = {SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP, SIGSYS};

sigset_t current_mask() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
}

TEST(WorkerThread, StartsWithTheAsynchronousSignalsBlockedAndLeavesTheCallersMask) {
    const sigset_t before = current_mask();
    sigset_t inside;
    sigemptyset(&inside);
    WorkerThread thread = start_worker_thread([&inside] { inside = current_mask(); });
    ASSERT_TRUE(thread.joinable());
    thread.join();
    EXPECT_FALSE(thread.joinable());
    for (const int signal_number : asynchronous)
        EXPECT_EQ(sigismember(&inside, signal_number), 1) << strsignal(signal_number);
    for (const int signal_number : faults)
        EXPECT_EQ(sigismember(&inside, signal_number), 0) << strsignal(signal_number);

    const sigset_t after = current_mask();
    for (int signal_number = 1; signal_number < SIGRTMIN; ++signal_number)
        EXPECT_EQ(sigismember(&after, signal_number), sigismember(&before, signal_number))
            << strsignal(signal_number);
}

TEST(WorkerThread, IsJoinedWhenDroppedOrReplaced) {
    std::atomic<bool> first_ended{false};
    std::atomic<bool> second_ended{false};
    {
        WorkerThread thread = start_worker_thread([&] { first_ended = true; });
        thread = start_worker_thread([&] { second_ended = true; });
        EXPECT_TRUE(first_ended.load()) << "the first was joined when replaced";
        WorkerThread moved(std::move(thread));
        EXPECT_TRUE(moved.joinable());
    }
    EXPECT_TRUE(second_ended.load());
}

/// A signal sent to the process while a worker waits in a system call: the worker would take
/// it on its way out of the call, before the read's byte reaches it, if it did not block it.
TEST(WorkerThread, ASignalToTheProcessIsHandledOnTheMainThread) {
    int wake[2];
    int done[2];
    ASSERT_EQ(::pipe(wake), 0);
    ASSERT_EQ(::pipe(done), 0);
    WorkerThread thread = start_worker_thread([&] {
        char byte = 0;
        while (::read(wake[0], &byte, 1) != 1) {
        }
        EXPECT_EQ(::write(done[1], &byte, 1), 1);
    });
    ASSERT_TRUE(thread.joinable());

    const fakes::ProcessSignalProbe probe;
    probe.send();
    char byte = 1;
    ASSERT_EQ(::write(wake[1], &byte, 1), 1);
    ASSERT_EQ(::read(done[0], &byte, 1), 1);
    thread.join();
    EXPECT_EQ(probe.handled_on(), 0) << "taken by the worker";
    EXPECT_EQ(probe.let_through(), ::gettid());
    for (const int fd : {wake[0], wake[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
}  // namespace zentu::host
