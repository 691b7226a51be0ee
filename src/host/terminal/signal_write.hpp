#pragma once
/// Writing bytes to the terminal from a signal handler: write(2) and a short poll(2) alone, and an
/// end to every loop.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

namespace zentu::host {

/// write(2)'s shape, so that a test can stand in for it.
using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

/// How long a full non-blocking descriptor is waited on for room, at most `room_waits` times.
inline constexpr int room_wait_ms = 100;
inline constexpr int room_waits = 20;

/// Writes `bytes` to `fd`, finishing partial writes and retrying interrupted ones; a full
/// non-blocking descriptor is waited on for room a few times, briefly. A write that takes nothing
/// or fails otherwise (a hung-up terminal) drops the rest: false. Async-signal-safe; errno is kept.
bool write_from_signal(int fd, std::string_view bytes, WriteCall write = ::write);

}  // namespace zentu::host
