#pragma once
/// The file system calls of the host layer, wrapped at link time (ld --wrap) in the test programs
/// that link tests/support/interrupted_system_calls.cpp: on the thread that asks for it, they are
/// counted, and the Nth call of one kind fails with EINTR as if a signal had come while it
/// waited. An interrupted call does nothing, except close, which releases its descriptor all the
/// same, as on Linux.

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
};
inline constexpr std::size_t system_call_kinds = 17;

const char* name_of(SystemCall call);

using SystemCallCounts = std::array<int, system_call_kinds>;

/// Counts this thread's calls from now on; the `nth` call of `call` (from 1; 0: none) is
/// interrupted.
void start_interrupting(SystemCall call, int nth);
/// Stops counting and interrupting; returns the calls counted.
SystemCallCounts stop_interrupting();

}  // namespace zentu::fakes
