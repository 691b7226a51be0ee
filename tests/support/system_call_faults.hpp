#pragma once
/// Faults in the C library calls of the host layer, for the test programs that link
/// tests/support/system_call_faults.cpp with the calls wrapped at link time (ld --wrap; see
/// zentu_wrap_system_calls in tests/CMakeLists.txt): the program's own calls of these functions
/// come here first, and go on to the C library's when no fault is due. A call can be
/// interrupted (EINTR, as if a signal had come while it waited) or fail with an error; a failed
/// or interrupted call does nothing, but close, which releases its descriptor all the same, as
/// on Linux.

#include <array>
#include <cstddef>

namespace zentu::fakes {

enum class SystemCall {
    open,
    read,
    write,
    writev,
    lseek,
    fstat,
    stat,
    lstat,
    statx,
    ftruncate,
    fsync,
    fchmod,
    close,
    unlink,
    rename,
    renameat2,
    link,
    opendir,
    readdir,
    getcwd,
    spawn_adddup2,
    spawn_addopen,
    spawn_setsigmask,
    spawn_setpgroup,
};
inline constexpr std::size_t system_call_kinds = 24;

const char* name_of(SystemCall call);

using SystemCallCounts = std::array<int, system_call_kinds>;

/// Counts this thread's calls from now on; the `nth` call of `call` (from 1; 0: none) is
/// interrupted.
void start_interrupting(SystemCall call, int nth);
/// Stops counting and interrupting; returns the calls counted.
SystemCallCounts stop_interrupting();

/// From now on every call of `call`, on any thread, is interrupted once before it runs; made
/// again at once, before any other call, it goes through.
void interrupt_every_call(SystemCall call);
/// The next `count` calls of `call` fail with `error_number` without running. For write, 0 makes
/// the call take nothing (answer 0) instead; the spawn set-up calls answer the error number.
void fail_next_calls(SystemCall call, int error_number, int count = 1);
/// How many calls of `call` met the fault armed on it.
int faults_met(SystemCall call);
/// Every armed fault is cleared: calls go straight through again.
void clear_faults();

/// Clears every armed fault when the scope ends, also when an assertion leaves it early.
class ClearFaultsAtEnd {
public:
    ClearFaultsAtEnd() = default;
    ~ClearFaultsAtEnd() { clear_faults(); }
    ClearFaultsAtEnd(const ClearFaultsAtEnd&) = delete;
    ClearFaultsAtEnd& operator=(const ClearFaultsAtEnd&) = delete;
};

}  // namespace zentu::fakes
