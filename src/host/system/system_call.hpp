#pragma once
/// Host calls that a signal may interrupt, run again until they give a real answer. A signal that
/// arrives while a call waits makes it fail with EINTR without having done anything; every such
/// call of the host layer goes through here, so that an interrupt is never taken for a failure.
///
/// close(2) is the exception and never goes through the retry: on Linux the descriptor is released
/// even when close answers EINTR, so a second close would act on a descriptor that the process
/// (another thread) may already have been given again. `close_descriptor` closes once.
///
/// A call whose wait has a deadline is written so that each run computes the time left from that
/// deadline: an interrupt then neither ends the wait early nor makes it longer. All of this is
/// async-signal-safe when the call is.

#include <unistd.h>

#include <cerrno>
#include <type_traits>

namespace zentu::host {

/// Runs `call(arguments...)` until it answers anything but a failure with EINTR: -1 for the
/// calls that answer a number, a null pointer for those that answer a pointer (errno is cleared
/// before each run, so that a null answer without an error, the end of a directory, is not taken
/// for an interrupt). The arguments are passed again as they are to every run.
template <typename Call, typename... Arguments>
auto retry_interrupted(Call&& call, Arguments&&... arguments) {
    for (;;) {
        errno = 0;
        const auto result = call(arguments...);
        if constexpr (std::is_pointer_v<std::remove_cv_t<decltype(result)>>) {
            if (result != nullptr || errno != EINTR) return result;
        } else {
            if (result != -1 || errno != EINTR) return result;
        }
    }
}

/// Runs `call(arguments...)` until it answers anything but EINTR, for the calls that answer
/// their error number (0 on success) instead of setting errno, as clock_nanosleep does.
template <typename Call, typename... Arguments>
auto retry_interrupted_code(Call&& call, Arguments&&... arguments) {
    for (;;) {
        const auto result = call(arguments...);
        if (result != EINTR) return result;
    }
}

/// Closes `fd` once. An interrupted close has released the descriptor and counts as done (0);
/// any other failure answers -1 with errno set.
inline int close_descriptor(int fd) {
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return -1;
}

}  // namespace zentu::host
