#pragma once
/// The threads of the test process and the signals each of them blocks, as the kernel reports
/// them in /proc/self/task.

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zentu::fakes {

/// The ids of the process's threads now, in ascending order.
inline std::vector<pid_t> thread_ids() {
    std::vector<pid_t> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    std::sort(ids.begin(), ids.end());
    return ids;
}

/// ThreadSanitizer starts a thread of its own beside the program's, so a count of new threads
/// means nothing in its build.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool threads_counted_exactly = false;
#else
inline constexpr bool threads_counted_exactly = true;
#endif

/// The threads in `now` that are not in `before`.
inline std::vector<pid_t> new_threads(const std::vector<pid_t>& before,
                                      const std::vector<pid_t>& now) {
    std::vector<pid_t> added;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    return added;
}

/// Thread `id`'s blocked signals: bit n - 1 stands for signal n.
inline std::uint64_t blocked_signals(pid_t id) {
    std::ifstream status("/proc/self/task/" + std::to_string(id) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("SigBlk:")) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

inline bool blocks(std::uint64_t blocked, int signal_number) {
    return ((blocked >> (signal_number - 1)) & 1) != 0;
}

/// SIGUSR1 sent to the whole process while the calling thread holds it back, so that only
/// another thread could take it; then let through, to see which thread handled it. The action
/// and the mask found are put back at the end.
class ProcessSignalProbe {
public:
    ProcessSignalProbe() {
        struct sigaction action {};
        action.sa_handler = note_thread;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &found_);
        handled_on_.store(0);
        ::pthread_sigmask(SIG_BLOCK, &usr1(), &mask_found_);
    }
    ~ProcessSignalProbe() {
        ::pthread_sigmask(SIG_SETMASK, &mask_found_, nullptr);
        ::sigaction(SIGUSR1, &found_, nullptr);
    }
    ProcessSignalProbe(const ProcessSignalProbe&) = delete;
    ProcessSignalProbe& operator=(const ProcessSignalProbe&) = delete;

    void send() const { ::kill(::getpid(), SIGUSR1); }
    /// The thread that has handled the signal so far; 0: none.
    pid_t handled_on() const { return handled_on_.load(); }
    /// Lets the signal through on the calling thread, where it is handled at once if it is still
    /// pending; then the thread that handled it.
    pid_t let_through() const {
        ::pthread_sigmask(SIG_UNBLOCK, &usr1(), nullptr);
        return handled_on();
    }

private:
    static const sigset_t& usr1() {
        static const sigset_t set = [] {
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, SIGUSR1);
            return only;
        }();
        return set;
    }
    static void note_thread(int) { handled_on_.store(::gettid()); }

    static inline std::atomic<pid_t> handled_on_{0};
    struct sigaction found_ {};
    sigset_t mask_found_{};
};

}  // namespace zentu::fakes
