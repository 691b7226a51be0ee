#pragma once
/// The host's own threads (the note player's driver, the sound writer): each starts with every
/// asynchronous signal blocked, so that a signal sent to the process is always handled on the
/// main thread. The faults that a thread's own instructions raise (SIGBUS, SIGFPE, SIGILL,
/// SIGSEGV, SIGTRAP, SIGSYS) stay open: they cannot wait.

#include <pthread.h>

#include <functional>

namespace zentu::host {

/// A running worker thread, joined when it is dropped.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread() { join(); }
    WorkerThread(WorkerThread&& other) noexcept;
    /// Joins the thread held before.
    WorkerThread& operator=(WorkerThread&& other) noexcept;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    /// Whether a thread was started and not yet joined.
    bool joinable() const { return running_; }
    /// Waits for the thread to end; nothing when none runs.
    void join();

private:
    friend WorkerThread start_worker_thread(std::function<void()> work);

    pthread_t thread_{};
    bool running_ = false;
};

/// Runs `work` on a new thread that starts with the asynchronous signals blocked; the caller's
/// own signal mask is not touched. Not joinable when the host cannot start a thread. An exception
/// that leaves `work` ends the program, as with std::thread.
WorkerThread start_worker_thread(std::function<void()> work);

}  // namespace zentu::host
