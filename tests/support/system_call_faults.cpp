/*
 * Decides, for each wrapped C library call, whether it runs or answers a made-up failure. A
 * wrapper hands its SystemCall to due_fault, directly or through errno_call or code_call, and runs
 * the real function when no error number comes back. due_fault looks first at the counting started
 * for one thread, then at the slot armed for that function, which holds for every thread. This
 * state is global and outlives a test, so both stop_interrupting and clear_faults are needed to
 * end what was started: clearing the faults does not stop the counting.
 */
#include "support/system_call_faults.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <type_traits>

namespace zentu::fakes {

namespace {

/// One thread's calls counted, and the nth of one of them interrupted.
struct Counting {
    // Set last by start_interrupting, after the plain fields below, so a thread that sees true
    // also sees which thread is counted.
    std::atomic<bool> active = false;
    pthread_t thread{};
    SystemCall call = SystemCall::open;
    int nth = 0;
    SystemCallCounts counts{};
};

Counting counting;

enum class Mode { none, interrupt_every_call, fail_next_calls };

/// A fault armed on one function, for every thread.
struct Armed {
    std::atomic<Mode> mode{Mode::none};
    std::atomic<int> error_number{0};
    // Goes on below zero once the faults are used up, since a call in fail_next_calls mode takes
    // one off before it looks.
    std::atomic<int> calls_left{0};
    // Survives clear_faults and returns to zero when the slot is armed again, so it can still be
    // read after the faults are cleared.
    std::atomic<int> met{0};
};

// One slot per function, found by the enumerator's value. Different functions can have faults
// armed at once; arming the same one again replaces its earlier fault.
std::array<Armed, system_call_kinds> armed;

/// The function whose call was interrupted last, while no other call has come since: a call of
/// it now is that call run again, and goes through. -1: none.
std::atomic<int> just_interrupted{-1};

Armed& slot(SystemCall call) {
    return armed[static_cast<std::size_t>(call)];
}

/// The error this call fails with instead of running, if one is due.
std::optional<int> due_fault(SystemCall call) {
    // An int, to compare with just_interrupted, whose -1 is no function's index. Asking has
    // effects (a count raised, a mark taken, a fault used up), so a wrapper must ask once per
    // call.
    const int index = static_cast<int>(call);
    if (counting.active && pthread_equal(pthread_self(), counting.thread) != 0) {
        // Counted before the faults are looked at, so calls that then fail are counted too. The
        // count is at least 1 here, which is why an nth of 0 interrupts nothing.
        const int count = ++counting.counts[static_cast<std::size_t>(index)];
        // With read and an nth of 3, the thread's first two reads pass on and the third returns
        // here. Leaving this early, it neither adds to met nor takes the mark of an armed
        // interruption.
        if (call == counting.call && count == counting.nth) return EINTR;
    }
    // Taken by whichever call gets this far, even one with no fault armed. With read armed, three
    // reads in a row are interrupted, run and interrupted again; but after read, write, read the
    // last is interrupted too, since the write took the mark.
    const bool run_again = just_interrupted.exchange(-1) == index;
    Armed& fault = slot(call);
    switch (fault.mode.load()) {
        case Mode::none:
            return std::nullopt;
        case Mode::interrupt_every_call:
            if (run_again) return std::nullopt;
            just_interrupted.store(index);
            ++fault.met;
            return EINTR;
        case Mode::fail_next_calls:
            // fetch_sub answers the value before the subtraction in one atomic step, so threads
            // calling together still share out the armed number exactly. Armed with 2, the calls
            // see 2, 1 and 0: two fail and the third runs.
            if (fault.calls_left.fetch_sub(1) <= 0) return std::nullopt;
            ++fault.met;
            return fault.error_number.load();
    }
    return std::nullopt;
}

/// A call that answers -1 (or a null pointer) and sets errno when it fails; an error number of
/// 0 makes it answer 0 without running.
template <typename Result, typename... Parameters, typename... Arguments>
Result errno_call(SystemCall call, Result (*real)(Parameters...), Arguments... arguments) {
    if (const auto error = due_fault(call)) {
        // An error number of 0 has no special answer here: the caller gets a null pointer with
        // errno 0, which for readdir is how the end of a listing looks.
        if constexpr (std::is_pointer_v<Result>) {
            errno = *error;
            return nullptr;
        } else {
            // errno stays as it was. For write this is a call that took no bytes; where 0 means
            // success, as for rename, the caller would believe in work that was not done.
            if (*error == 0) return 0;
            errno = *error;
            return -1;
        }
    }
    return real(arguments...);
}

/// A call that answers its error number.
template <typename... Parameters, typename... Arguments>
int code_call(SystemCall call, int (*real)(Parameters...), Arguments... arguments) {
    // These functions report through their return value, so errno is left alone. An armed 0 reads
    // as success although nothing was set up.
    if (const auto error = due_fault(call)) return *error;
    return real(arguments...);
}

}  // namespace

const char* name_of(SystemCall call) {
    // Must follow the order of SystemCall, whose values are the indexes. With the size fixed by
    // system_call_kinds, a missing name would leave a null pointer at the end and one too many
    // would not compile.
    constexpr const char* names[system_call_kinds] = {
        "open",
        "read",
        "write",
        "writev",
        "lseek",
        "fstat",
        "stat",
        "lstat",
        "statx",
        "ftruncate",
        "fsync",
        "fchmod",
        "close",
        "unlink",
        "rename",
        "renameat2",
        "link",
        "opendir",
        "readdir",
        "getcwd",
        "posix_spawn_file_actions_adddup2",
        "posix_spawn_file_actions_addopen",
        "posix_spawnattr_setsigmask",
        "posix_spawnattr_setpgroup",
    };
    return names[static_cast<std::size_t>(call)];
}

// Starts again from zero for the calling thread alone; calls on other threads go uncounted but
// still meet armed faults.
void start_interrupting(SystemCall call, int nth) {
    counting.thread = pthread_self();
    counting.call = call;
    counting.nth = nth;
    counting.counts = {};
    counting.active = true;
}

SystemCallCounts stop_interrupting() {
    counting.active = false;
    return counting.counts;
}

void interrupt_every_call(SystemCall call) {
    Armed& fault = slot(call);
    fault.met.store(0);
    fault.mode.store(Mode::interrupt_every_call);
}

void fail_next_calls(SystemCall call, int error_number, int count) {
    Armed& fault = slot(call);
    fault.error_number.store(error_number);
    fault.calls_left.store(count);
    fault.met.store(0);
    // Stored last: when the slot was unarmed before, a thread that sees this mode finds the error
    // number and the count already in place.
    fault.mode.store(Mode::fail_next_calls);
}

int faults_met(SystemCall call) {
    return slot(call).met.load();
}

void clear_faults() {
    for (Armed& fault : armed) fault.mode.store(Mode::none);
    // A mark left by an interrupted call that was not made again would otherwise let the first
    // call of a later test through.
    just_interrupted.store(-1);
}

}  // namespace zentu::fakes

using zentu::fakes::code_call;
using zentu::fakes::errno_call;
using zentu::fakes::SystemCall;

// The wrapped calls: the linker sends the program's own calls here, and __real_ reaches the C
// library.
extern "C" {
// C linkage keeps these names unmangled, as the linker looks for the exact symbol behind the
// __real_ and __wrap_ prefixes. A function added here also needs an enumerator, a name in name_of
// and wrapping at link time.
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
DIR* __real_opendir(const char* path);
dirent* __real_readdir(DIR* listing);
char* __real_getcwd(char* buffer, size_t size);
int __real_posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t* actions, int fd,
                                            int new_fd);
int __real_posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* actions, int fd,
                                            const char* path, int flags, mode_t mode);
int __real_posix_spawnattr_setsigmask(posix_spawnattr_t* attributes, const sigset_t* mask);
int __real_posix_spawnattr_setpgroup(posix_spawnattr_t* attributes, pid_t group);

// Written out because errno_call's function pointer parameter does not match a C variadic
// function.
int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode argument is required only with these flags, and reading one that was not passed is
    // undefined. O_TMPFILE contains the O_DIRECTORY bit on Linux, so its whole value is compared:
    // a plain O_DIRECTORY must not count.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned int));
        va_end(arguments);
    }
    if (const auto error = zentu::fakes::due_fault(SystemCall::open)) {
        errno = *error;
        return -1;
    }
    return __real_open(path, flags, mode);
}
ssize_t __wrap_read(int fd, void* buffer, size_t count) {
    return errno_call(SystemCall::read, __real_read, fd, buffer, count);
}
ssize_t __wrap_write(int fd, const void* buffer, size_t count) {
    return errno_call(SystemCall::write, __real_write, fd, buffer, count);
}
ssize_t __wrap_writev(int fd, const iovec* vectors, int count) {
    return errno_call(SystemCall::writev, __real_writev, fd, vectors, count);
}
off_t __wrap_lseek(int fd, off_t offset, int whence) {
    return errno_call(SystemCall::lseek, __real_lseek, fd, offset, whence);
}
int __wrap_fstat(int fd, struct stat* info) {
    return errno_call(SystemCall::fstat, __real_fstat, fd, info);
}
int __wrap_stat(const char* path, struct stat* info) {
    return errno_call(SystemCall::stat, __real_stat, path, info);
}
int __wrap_lstat(const char* path, struct stat* info) {
    return errno_call(SystemCall::lstat, __real_lstat, path, info);
}
int __wrap_statx(int directory, const char* path, int flags, unsigned int mask,
                 struct statx* info) {
    return errno_call(SystemCall::statx, __real_statx, directory, path, flags, mask, info);
}
int __wrap_ftruncate(int fd, off_t length) {
    return errno_call(SystemCall::ftruncate, __real_ftruncate, fd, length);
}
int __wrap_fsync(int fd) {
    return errno_call(SystemCall::fsync, __real_fsync, fd);
}
int __wrap_fchmod(int fd, mode_t mode) {
    return errno_call(SystemCall::fchmod, __real_fchmod, fd, mode);
}
// Not sent through errno_call, which would skip the real close and leave the descriptor open.
int __wrap_close(int fd) {
    if (const auto error = zentu::fakes::due_fault(SystemCall::close)) {
        // Linux releases the descriptor of a failed or interrupted close.
        __real_close(fd);
        // Set after the real close, which may change errno itself; its own result is dropped in
        // favour of the armed error.
        errno = *error;
        return -1;
    }
    return __real_close(fd);
}
int __wrap_unlink(const char* path) {
    return errno_call(SystemCall::unlink, __real_unlink, path);
}
int __wrap_rename(const char* from, const char* to) {
    return errno_call(SystemCall::rename, __real_rename, from, to);
}
int __wrap_renameat2(int from_directory, const char* from, int to_directory, const char* to,
                     unsigned int flags) {
    return errno_call(SystemCall::renameat2, __real_renameat2, from_directory, from, to_directory,
                      to, flags);
}
int __wrap_link(const char* from, const char* to) {
    return errno_call(SystemCall::link, __real_link, from, to);
}
DIR* __wrap_opendir(const char* path) {
    return errno_call(SystemCall::opendir, __real_opendir, path);
}
dirent* __wrap_readdir(DIR* listing) {
    return errno_call(SystemCall::readdir, __real_readdir, listing);
}
char* __wrap_getcwd(char* buffer, size_t size) {
    return errno_call(SystemCall::getcwd, __real_getcwd, buffer, size);
}
int __wrap_posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t* actions, int fd,
                                            int new_fd) {
    return code_call(SystemCall::spawn_adddup2, __real_posix_spawn_file_actions_adddup2, actions,
                     fd, new_fd);
}
int __wrap_posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* actions, int fd,
                                            const char* path, int flags, mode_t mode) {
    return code_call(SystemCall::spawn_addopen, __real_posix_spawn_file_actions_addopen, actions,
                     fd, path, flags, mode);
}
int __wrap_posix_spawnattr_setsigmask(posix_spawnattr_t* attributes, const sigset_t* mask) {
    return code_call(SystemCall::spawn_setsigmask, __real_posix_spawnattr_setsigmask, attributes,
                     mask);
}
int __wrap_posix_spawnattr_setpgroup(posix_spawnattr_t* attributes, pid_t group) {
    return code_call(SystemCall::spawn_setpgroup, __real_posix_spawnattr_setpgroup, attributes,
                     group);
}
}
