/*
 * Defines C library functions such as `open`, `read` and `posix_spawn_file_actions_adddup2` under
 * their own names, so that calls bound to these definitions can be made to fail on demand. Each
 * wrapper asks `due_fault` first, then either answers with the fault or passes its arguments on to
 * the next definition, which `dlsym` finds. A test arms a function, runs the code under test, and
 * clears the faults afterwards. The armed state is shared by the whole process and held in
 * atomics, since calls may come from several threads.
 */
#include "injected_faults.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <type_traits>

namespace zentu::faults {
namespace {

/// The C library's name of each function, in the order of HostFunction.
constexpr std::array library_names{
    "open",
    "read",
    "write",
    "writev",
    "lseek",
    "ftruncate",
    "fsync",
    "fstat",
    "stat",
    "lstat",
    "unlink",
    "link",
    "renameat2",
    "opendir",
    "readdir",
    "posix_spawn_file_actions_adddup2",
    "posix_spawn_file_actions_addopen",
    "posix_spawnattr_setsigmask",
};

// `interrupt_every_call` lasts until it is cleared or replaced, while `fail_next_calls` wears out
// after its count.
enum class Mode { none, interrupt_every_call, fail_next_calls };

// The plan and the tally for one function. `met` counts the faults handed out, not the calls made.
struct Armed {
    std::atomic<Mode> mode{Mode::none};
    std::atomic<int> error_number{0};
    std::atomic<int> calls_left{0};
    std::atomic<int> met{0};
    std::atomic<void*> next{nullptr};  ///< the C library's definition, once looked up
};

std::array<Armed, library_names.size()> armed;

/// The function whose call was interrupted last, while no other call has come since: a call of
/// it now is that call run again, and goes through. -1: none.
std::atomic<int> just_interrupted{-1};

// The enumerator's value indexes both this array and `library_names`, so a new function needs its
// name at the matching position.
Armed& slot(HostFunction function) {
    return armed[static_cast<std::size_t>(function)];
}

/// The error this call of `function` fails with instead of running, if one is due.
std::optional<int> due_fault(HostFunction function) {
    const int index = static_cast<int>(function);
    // Each wrapped call, whatever its function, takes the mark away. Three reads in a row with
    // `read` armed are interrupted, let through and interrupted; a `write` after the first would
    // make the second read fail as well. A caller that retries on EINTR therefore gets on.
    const bool run_again = just_interrupted.exchange(-1) == index;
    Armed& fault = slot(function);
    switch (fault.mode.load()) {
        case Mode::none:
            return std::nullopt;
        case Mode::interrupt_every_call:
            if (run_again) return std::nullopt;
            just_interrupted.store(index);
            ++fault.met;
            return EINTR;
        case Mode::fail_next_calls:
            // `fetch_sub` gives the value before the subtraction: with a count of 2 the calls see
            // 2, 1 and 0, so two fail and the third runs. The mode stays set, but later calls find
            // zero or less and go through.
            if (fault.calls_left.fetch_sub(1) <= 0) return std::nullopt;
            ++fault.met;
            // This may be 0, which still counts as a fault: the optional holds a value, and the
            // real function is not called.
            return fault.error_number.load();
    }
    return std::nullopt;
}

template <typename Function>
Function next_definition(HostFunction function) {
    Armed& fault = slot(function);
    void* next = fault.next.load();
    // Looked up on first use. Two threads that get here together store the same address, so the
    // race does no harm.
    if (next == nullptr) {
        next = ::dlsym(RTLD_NEXT, library_names[static_cast<std::size_t>(function)]);
        fault.next.store(next);
    }
    return reinterpret_cast<Function>(next);
}

/// A call that answers -1 (or a null pointer) and sets errno when it fails.
template <typename Result, typename... Arguments>
Result errno_call(HostFunction function, Arguments... arguments) {
    if (const auto error = due_fault(function)) {
        // With error 0 this gives a null pointer and errno 0, which is how `readdir` tells the end
        // of a listing.
        if constexpr (std::is_pointer_v<Result>) {
            errno = *error;
            return nullptr;
        } else {
            // Zero without an error: a `write` that takes nothing or a `read` at the end of the
            // file. For a call such as `fsync`, 0 means success, though nothing has run.
            if (*error == 0) return 0;
            errno = *error;
            return -1;
        }
    }
    // The pointer type is rebuilt from the arguments, so a wrapper has to pass its parameters with
    // exactly the types of the C prototype.
    return next_definition<Result (*)(Arguments...)>(function)(arguments...);
}

/// A call that answers its error number.
template <typename... Arguments>
int code_call(HostFunction function, Arguments... arguments) {
    // The posix_spawn helpers return the error itself, so errno is left alone.
    if (const auto error = due_fault(function)) return *error;
    return next_definition<int (*)(Arguments...)>(function)(arguments...);
}

}  // namespace

void interrupt_every_call(HostFunction function) {
    Armed& fault = slot(function);
    fault.met.store(0);
    // Set last, so that a call which sees the new mode does not have its count wiped by the reset
    // above.
    fault.mode.store(Mode::interrupt_every_call);
}

void fail_next_calls(HostFunction function, int error_number, int count) {
    Armed& fault = slot(function);
    fault.error_number.store(error_number);
    fault.calls_left.store(count);
    fault.met.store(0);
    // The error and the count must be in place before the mode lets calls use them.
    fault.mode.store(Mode::fail_next_calls);
}

// Still answers after `clear_faults`, which leaves the tally alone; arming the function again
// starts it from zero.
int faults_met(HostFunction function) {
    return slot(function).met.load();
}

void clear_faults() {
    for (Armed& fault : armed) fault.mode.store(Mode::none);
    just_interrupted.store(-1);
}

}  // namespace zentu::faults

using zentu::faults::code_call;
using zentu::faults::errno_call;
using zentu::faults::HostFunction;

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The third argument exists only with these flags, and reading it otherwise is undefined.
    // O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared; a plain directory open
    // must not match.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    // Handled here because `errno_call` would build a non-variadic pointer type. Unlike there, an
    // error number of 0 still answers -1.
    if (const auto error = zentu::faults::due_fault(HostFunction::open)) {
        errno = *error;
        return -1;
    }
    using Open = int (*)(const char*, int, ...);
    // Without a creating flag, the mode passed on is 0 and the real function ignores it.
    return zentu::faults::next_definition<Open>(HostFunction::open)(path, flags, mode);
}

ssize_t read(int fd, void* bytes, size_t size) {
    return errno_call<ssize_t>(HostFunction::read, fd, bytes, size);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    return errno_call<ssize_t>(HostFunction::write, fd, bytes, size);
}

ssize_t writev(int fd, const iovec* vectors, int count) {
    return errno_call<ssize_t>(HostFunction::writev, fd, vectors, count);
}

off_t lseek(int fd, off_t offset, int whence) noexcept {
    return errno_call<off_t>(HostFunction::lseek, fd, offset, whence);
}

int ftruncate(int fd, off_t length) noexcept {
    return errno_call<int>(HostFunction::ftruncate, fd, length);
}

int fsync(int fd) {
    return errno_call<int>(HostFunction::fsync, fd);
}

// On a fault `info` is not filled in.
int fstat(int fd, struct stat* info) noexcept {
    return errno_call<int>(HostFunction::fstat, fd, info);
}

int stat(const char* path, struct stat* info) noexcept {
    return errno_call<int>(HostFunction::stat, path, info);
}

int lstat(const char* path, struct stat* info) noexcept {
    return errno_call<int>(HostFunction::lstat, path, info);
}

int unlink(const char* path) noexcept {
    return errno_call<int>(HostFunction::unlink, path);
}

int link(const char* from, const char* to) noexcept {
    return errno_call<int>(HostFunction::link, from, to);
}

int renameat2(int from_directory, const char* from, int to_directory, const char* to,
              unsigned int flags) noexcept {
    return errno_call<int>(HostFunction::renameat2, from_directory, from, to_directory, to, flags);
}

DIR* opendir(const char* path) {
    return errno_call<DIR*>(HostFunction::opendir, path);
}

dirent* readdir(DIR* listing) {
    return errno_call<dirent*>(HostFunction::readdir, listing);
}

// When a fault is due, the action is not added to `actions`.
int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t* actions, int fd,
                                     int new_fd) noexcept {
    return code_call(HostFunction::spawn_adddup2, actions, fd, new_fd);
}

int posix_spawn_file_actions_addopen(posix_spawn_file_actions_t* actions, int fd, const char* path,
                                     int flags, mode_t mode) noexcept {
    return code_call(HostFunction::spawn_addopen, actions, fd, path, flags, mode);
}

int posix_spawnattr_setsigmask(posix_spawnattr_t* attributes, const sigset_t* mask) noexcept {
    return code_call(HostFunction::spawn_setsigmask, attributes, mask);
}

}  // extern "C"
