// The host's own threads, started with the asynchronous signals blocked.

#include "host/system/worker_thread.hpp"

#include <csignal>
#include <exception>
#include <memory>
#include <utility>

namespace zentu::host {

namespace {

/// The signals that a thread's own instructions raise: they are delivered to that thread and
/// cannot be held back.
constexpr int fault_signals[] = {SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGTRAP, SIGSYS};

sigset_t asynchronous_signals() {
    sigset_t set;
    sigfillset(&set);
    for (const int signal_number : fault_signals) sigdelset(&set, signal_number);
    return set;
}

void* run_work(void* argument) {
    const std::unique_ptr<std::function<void()>> work(
        static_cast<std::function<void()>*>(argument));
    try {
        (*work)();
    } catch (...) {
        std::terminate();
    }
    return nullptr;
}

/// Thread attributes that give the new thread its signal mask from its first instruction.
class MaskedAttributes {
public:
    MaskedAttributes() {
        if (::pthread_attr_init(&attributes_) != 0) return;
        initialised_ = true;
        const sigset_t blocked = asynchronous_signals();
        usable_ = ::pthread_attr_setsigmask_np(&attributes_, &blocked) == 0;
    }
    ~MaskedAttributes() {
        if (initialised_) ::pthread_attr_destroy(&attributes_);
    }
    MaskedAttributes(const MaskedAttributes&) = delete;
    MaskedAttributes& operator=(const MaskedAttributes&) = delete;

    const pthread_attr_t* get() const { return usable_ ? &attributes_ : nullptr; }

private:
    pthread_attr_t attributes_{};
    bool initialised_ = false;
    bool usable_ = false;
};

}  // namespace

WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : thread_(other.thread_), running_(std::exchange(other.running_, false)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
    if (this != &other) {
        join();
        thread_ = other.thread_;
        running_ = std::exchange(other.running_, false);
    }
    return *this;
}

void WorkerThread::join() {
    if (!running_) return;
    running_ = false;
    ::pthread_join(thread_, nullptr);
}

WorkerThread start_worker_thread(std::function<void()> work) {
    WorkerThread started;
    const MaskedAttributes attributes;
    // Without the mask the thread would take signals meant for the main thread: none starts.
    if (attributes.get() == nullptr) return started;
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    if (::pthread_create(&started.thread_, attributes.get(), run_work, owned.get()) != 0)
        return started;
    static_cast<void>(owned.release());  // the thread owns it now
    started.running_ = true;
    return started;
}

}  // namespace zentu::host
