#pragma once
/// Faults injected into the C library calls of the host layer. The test program defines those
/// calls itself, so the host layer linked into it reaches these definitions first; a call with no
/// fault armed goes straight on to the C library's own.

namespace zentu::faults {

enum class HostFunction {
    open,
    read,
    write,
    writev,
    lseek,
    ftruncate,
    fsync,
    fstat,
    stat,
    lstat,
    unlink,
    link,
    renameat2,
    opendir,
    readdir,
    spawn_adddup2,
    spawn_addopen,
    spawn_setsigmask,
};

/// From now on every call of `function` is interrupted once before it runs (EINTR, as if a
/// signal came each time it waited); made again at once, before any other call, it goes through.
void interrupt_every_call(HostFunction function);

/// The next `count` calls of `function` fail with `error_number` without running. For write, 0
/// makes the call take nothing (answer 0) instead.
void fail_next_calls(HostFunction function, int error_number, int count = 1);

/// How many calls of `function` met the fault armed on it.
int faults_met(HostFunction function);

/// Every call goes straight through again.
void clear_faults();

/// Clears every fault when the scope ends, also when an assertion leaves it early.
class ClearFaultsAtEnd {
public:
    ClearFaultsAtEnd() = default;
    ~ClearFaultsAtEnd() { clear_faults(); }
    ClearFaultsAtEnd(const ClearFaultsAtEnd&) = delete;
    ClearFaultsAtEnd& operator=(const ClearFaultsAtEnd&) = delete;
};

}  // namespace zentu::faults
