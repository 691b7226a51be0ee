// The divide trap: SIGFPE in the program's code turned into run-time error 11.

#include "failure/trap.hpp"

#include <dlfcn.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>

#include "errors/raise_error.hpp"

namespace zentu::failure {
namespace {

/// The jump point of the innermost `run_with_division_trap`; null outside of it.
sigjmp_buf* volatile active_jump = nullptr;
/// The faulting instruction's address, as the handler found it.
void* volatile fault_address = nullptr;

struct sigaction previous_action {};
bool installed = false;

/// Runs in the signal handler: only records and jumps (both async-signal-safe).
void on_division_trap(int, siginfo_t* info, void*) {
    if (sigjmp_buf* jump = active_jump) {
        fault_address = info->si_addr;
        siglongjmp(*jump, 1);
    }
    // No jump point: the action found takes over. A trapping instruction runs again and meets it;
    // a signal sent by another process is raised again and delivered when this handler returns.
    sigaction(SIGFPE, &previous_action, nullptr);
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

/// The jump point of one `run_with_division_trap` and the trap installed for it, both undone on
/// every way out.
class TrapScope {
  public:
    TrapScope() : outer_jump_(active_jump), installed_here_(!installed) { install_division_trap(); }
    ~TrapScope() {
        active_jump = outer_jump_;
        if (installed_here_) remove_division_trap();
    }
    TrapScope(const TrapScope&) = delete;
    TrapScope& operator=(const TrapScope&) = delete;

  private:
    sigjmp_buf* outer_jump_;
    bool installed_here_;
};

}  // namespace

void install_division_trap() {
    if (installed) return;
    struct sigaction action {};
    action.sa_sigaction = on_division_trap;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, &previous_action);
    installed = true;
}

void remove_division_trap() {
    if (!installed) return;
    sigaction(SIGFPE, &previous_action, nullptr);
    installed = false;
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
