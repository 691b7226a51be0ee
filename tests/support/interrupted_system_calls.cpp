/*
 * Each `__wrap_` function asks `interrupts` once whether its call is to fail; if so it returns -1
 * with EINTR, otherwise it passes the arguments to its `__real_` twin and returns the result. A
 * test calls `start_interrupting`, runs the code under test on the same thread, then calls
 * `stop_interrupting` for the counts. All of this shares one global record, so only one run can be
 * in progress at a time.
 */
#include "support/interrupted_system_calls.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace zentu::fakes {

namespace {

// Only `active` is atomic, because wrapped calls on other threads read it too. `call`, `nth` and
// `counts` are used by a wrapped call only once its thread has matched, so `start_interrupting`
// and `stop_interrupting` belong on that same thread.
struct Interruption {
    std::atomic<bool> active = false;
    pthread_t thread{};
    SystemCall call = SystemCall::open;
    int nth = 0;
    SystemCallCounts counts{};
};

Interruption interruption;

/// Counts a call; true when it is the one to interrupt.
bool interrupts(SystemCall call) {
    // `active` is tested first: reading it as true guarantees that the thread stored before it is
    // visible here.
    if (!interruption.active || pthread_equal(pthread_self(), interruption.thread) == 0) {
        return false;
    }
    // The interrupted call is counted too, so a retry gets the next number and goes through. With
    // `nth` 2 for read, the first read passes, the second fails, and its retry is number 3 and
    // reaches the C library.
    const int count = ++interruption.counts[static_cast<std::size_t>(call)];
    return call == interruption.call && count == interruption.nth;
}

// The -1 converts unchanged to the `ssize_t` or `off_t` of the wrappers that return those.
int interrupted() {
    errno = EINTR;
    return -1;
}

}  // namespace

const char* name_of(SystemCall call) {
    // Indexed by the enum's value, so the names must stand in the order of SystemCall. A new kind
    // needs a name here, a larger `system_call_kinds` and its own pair of `__real_` and `__wrap_`
    // functions; a name left out at the end would be a null pointer.
    constexpr const char* names[system_call_kinds] = {
        "open",      "read",  "write",  "writev", "lseek",  "fstat",  "stat",      "lstat", "statx",
        "ftruncate", "fsync", "fchmod", "close",  "unlink", "rename", "renameat2", "link",
    };
    return names[static_cast<std::size_t>(call)];
}

void start_interrupting(SystemCall call, int nth) {
    interruption.thread = pthread_self();
    interruption.call = call;
    interruption.nth = nth;
    interruption.counts = {};
    // Stored last, so that no call is judged against half-set fields or counts left from an
    // earlier run.
    interruption.active = true;
}

// Returns a copy; the counts themselves stay until the next start clears them.
SystemCallCounts stop_interrupting() {
    interruption.active = false;
    return interruption.counts;
}

}  // namespace zentu::fakes

using zentu::fakes::SystemCall;

// The wrapped calls: the linker sends the program's own calls here, and __real_ reaches the C
// library.
extern "C" {
// C linkage keeps these names unmangled, as the linker's wrapping needs them to match exactly.
int __real_open(const char* path, int flags, ...);
ssize_t __real_read(int fd, void* buffer, size_t count);
ssize_t __real_write(int fd, const void* buffer, size_t count);
ssize_t __real_writev(int fd, const iovec* vectors, int count);
off_t __real_lseek(int fd, off_t offset, int whence);
int __real_fstat(int fd, struct stat* info);
int __real_stat(const char* path, struct stat* info);
int __real_lstat(const char* path, struct stat* info);
int __real_statx(int directory, const char* path, int flags, unsigned int mask, struct statx* info);
int __real_ftruncate(int fd, off_t length);
int __real_fsync(int fd);
int __real_fchmod(int fd, mode_t mode);
int __real_close(int fd);
int __real_unlink(const char* path);
int __real_rename(const char* from, const char* to);
int __real_renameat2(int from_directory, const char* from, int to_directory, const char* to,
                     unsigned int flags);
int __real_link(const char* from, const char* to);

int __wrap_open(const char* path, int flags, ...) {
    // Passed on even when the caller gave no mode; the C library ignores it when no file can be
    // created.
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned int));
        va_end(arguments);
    }
    if (zentu::fakes::interrupts(SystemCall::open)) return zentu::fakes::interrupted();
    return __real_open(path, flags, mode);
}
ssize_t __wrap_read(int fd, void* buffer, size_t count) {
    if (zentu::fakes::interrupts(SystemCall::read)) return zentu::fakes::interrupted();
    return __real_read(fd, buffer, count);
}
// An interrupted write has written nothing, not even a part, so the caller's retry must send the
// whole buffer again.
ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
    if (zentu::fakes::interrupts(SystemCall::write)) return zentu::fakes::interrupted();
    return __real_write(fd, buffer, count);
}
// Counted apart from `write`: interrupting one kind leaves the other alone. The same holds for the
// stat calls and for `rename` and `renameat2`.
ssize_t __wrap_writev(int fd, const iovec* vectors, int count) {
    if (zentu::fakes::interrupts(SystemCall::writev)) return zentu::fakes::interrupted();
    return __real_writev(fd, vectors, count);
}
off_t __wrap_lseek(int fd, off_t offset, int whence) {
    if (zentu::fakes::interrupts(SystemCall::lseek)) return zentu::fakes::interrupted();
    return __real_lseek(fd, offset, whence);
}
int __wrap_fstat(int fd, struct stat* info) {
    if (zentu::fakes::interrupts(SystemCall::fstat)) return zentu::fakes::interrupted();
    return __real_fstat(fd, info);
}
int __wrap_stat(const char* path, struct stat* info) {
    if (zentu::fakes::interrupts(SystemCall::stat)) return zentu::fakes::interrupted();
    return __real_stat(path, info);
}
int __wrap_lstat(const char* path, struct stat* info) {
    if (zentu::fakes::interrupts(SystemCall::lstat)) return zentu::fakes::interrupted();
    return __real_lstat(path, info);
}
int __wrap_statx(int directory, const char* path, int flags, unsigned int mask,
                 struct statx* info) {
    if (zentu::fakes::interrupts(SystemCall::statx)) return zentu::fakes::interrupted();
    return __real_statx(directory, path, flags, mask, info);
}
int __wrap_ftruncate(int fd, off_t length) {
    if (zentu::fakes::interrupts(SystemCall::ftruncate)) return zentu::fakes::interrupted();
    return __real_ftruncate(fd, length);
}
int __wrap_fsync(int fd) {
    if (zentu::fakes::interrupts(SystemCall::fsync)) return zentu::fakes::interrupted();
    return __real_fsync(fd);
}
int __wrap_fchmod(int fd, mode_t mode) {
    if (zentu::fakes::interrupts(SystemCall::fchmod)) return zentu::fakes::interrupted();
    return __real_fchmod(fd, mode);
}
int __wrap_close(int fd) {
    if (zentu::fakes::interrupts(SystemCall::close)) {
        // Linux releases the descriptor of an interrupted close.
        __real_close(fd);
        // Set after the real close, which may change errno itself. The descriptor is gone by now,
        // so a caller that closes it again gets EBADF or closes a file opened since under the same
        // number.
        return zentu::fakes::interrupted();
    }
    return __real_close(fd);
}
int __wrap_unlink(const char* path) {
    if (zentu::fakes::interrupts(SystemCall::unlink)) return zentu::fakes::interrupted();
    return __real_unlink(path);
}
int __wrap_rename(const char* from, const char* to) {
    if (zentu::fakes::interrupts(SystemCall::rename)) return zentu::fakes::interrupted();
    return __real_rename(from, to);
}
int __wrap_renameat2(int from_directory, const char* from, int to_directory, const char* to,
                     unsigned int flags) {
    if (zentu::fakes::interrupts(SystemCall::renameat2)) return zentu::fakes::interrupted();
    return __real_renameat2(from_directory, from, to_directory, to, flags);
}
int __wrap_link(const char* from, const char* to) {
    if (zentu::fakes::interrupts(SystemCall::link)) return zentu::fakes::interrupted();
    return __real_link(from, to);
}
}
