#pragma once
/// Writing to a file descriptor: standard output redirected to a file or a pipe, as a byte stream,
/// and the terminal.

#include <string_view>

namespace zentu::host {

/// A byte stream: the program's standard output when it is redirected to a file or a pipe.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(std::string_view bytes) = 0;
};

/// Writes all of `bytes`: partial writes are finished, EINTR is retried and a descriptor that
/// answers EAGAIN is waited on. Stops at any other failure, and at a write that takes nothing,
/// and answers false. Async-signal-safe (only write and poll).
bool write_all_to_fd(int fd, std::string_view bytes);

/// An output stream that writes each call's bytes in full. A failure (a closed pipe's EPIPE, a full
/// disk) drops the bytes silently; SIGPIPE must be ignored for a closed pipe to end that way.
class FdOutputStream final : public OutputStream {
public:
    /// Does not take ownership of `fd`.
    explicit FdOutputStream(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override { write_all_to_fd(fd_, bytes); }

private:
    int fd_;
};

}  // namespace zentu::host
