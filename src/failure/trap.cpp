// The divide trap: SIGFPE in the program's code turned into run-time error 11.

#include "failure/trap.hpp"

#include <dlfcn.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "errors/raise_error.hpp"
#include "host/signals.hpp"

namespace zentu::failure {
namespace {

// Per thread: a trap on one thread never jumps into another thread's frames. Initial-exec TLS
// is read in the handler without a call into the loader.
/// The jump point of the thread's innermost `run_with_division_trap`; null outside of it.
[[gnu::tls_model("initial-exec")]] thread_local sigjmp_buf* volatile active_jump = nullptr;
/// The faulting instruction's address, as the handler found it on this thread.
[[gnu::tls_model("initial-exec")]] thread_local void* volatile fault_address = nullptr;

/// The trap's installation, shared by the threads: changed under `trap_mutex`.
std::mutex trap_mutex;
struct sigaction previous_action {};
bool installed = false;
int scopes = 0;                    ///< runs with the trap in place now, on every thread
bool installed_by_scopes = false;  ///< installed for the runs, removed when the last one ends

/// Runs in the signal handler: only records and jumps (both async-signal-safe).
void on_division_trap(int, siginfo_t* info, void*) {
    if (sigjmp_buf* jump = active_jump) {
        fault_address = info->si_addr;
        siglongjmp(*jump, 1);
    }
    // No jump point: the action found takes over. A trapping instruction runs again and meets it;
    // a signal sent by another process is raised again and delivered when this handler returns.
    // Were the action refused, the instruction would only trap here again.
    if (!host::put_back_action(SIGFPE, previous_action)) std::abort();
    if (info->si_code <= 0) raise(SIGFPE);
}

/// The trap's location: its distance from the load base of its code object, so that it does not
/// depend on where the loader placed the program in this run. Called outside the handler.
CallSite trap_location(void* address) {
    auto distance = reinterpret_cast<std::uintptr_t>(address);
    Dl_info object{};
    if (dladdr(address, &object) != 0 && object.dli_fbase != nullptr) {
        distance -= reinterpret_cast<std::uintptr_t>(object.dli_fbase);
    }
    return CallSite(static_cast<std::uint16_t>((distance >> 16) & 0xFFFFu),
                    static_cast<std::uint16_t>(distance & 0xFFFFu));
}

bool install_locked() {
    if (installed) return true;
    if (!host::set_fault_handler(SIGFPE, on_division_trap, 0, previous_action)) return false;
    installed = true;
    return true;
}

void remove_locked() {
    if (!installed) return;
    if (!host::put_back_action(SIGFPE, previous_action)) {
        // An action read from the host when the trap was installed is always taken back.
    }
    installed = false;
}

/// The jump point of one `run_with_division_trap` and the trap installed for it, both undone on
/// every way out. The trap stays while any thread's run is in its body.
class TrapScope {
public:
    TrapScope() : outer_jump_(active_jump) {
        const std::lock_guard lock(trap_mutex);
        if (!installed) {
            // The host refuses no valid handler: reported as a failed set-up all the same.
            if (!install_locked()) raise_error_without_location(error::out_of_memory);
            installed_by_scopes = true;
        }
        ++scopes;
    }
    ~TrapScope() {
        active_jump = outer_jump_;
        const std::lock_guard lock(trap_mutex);
        if (--scopes == 0 && installed_by_scopes) {
            remove_locked();
            installed_by_scopes = false;
        }
    }
    TrapScope(const TrapScope&) = delete;
    TrapScope& operator=(const TrapScope&) = delete;

private:
    sigjmp_buf* outer_jump_;
};

}  // namespace

bool install_division_trap() {
    const std::lock_guard lock(trap_mutex);
    // Installed on purpose: the runs no longer remove it.
    installed_by_scopes = false;
    return install_locked();
}

void remove_division_trap() {
    const std::lock_guard lock(trap_mutex);
    installed_by_scopes = false;
    remove_locked();
}

void run_with_division_trap(const std::function<void()>& body) {
    TrapScope scope;
    sigjmp_buf jump;
    // The signal mask is saved, so that SIGFPE is unblocked again after the jump out of the
    // handler.
    if (sigsetjmp(jump, 1) == 0) {
        active_jump = &jump;
        body();
        return;
    }
    active_jump = nullptr;
    raise_error(error::division_by_zero, trap_location(fault_address));
}

}  // namespace zentu::failure
