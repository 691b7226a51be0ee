#pragma once
/// Reading standard input byte by byte when it is a file or a pipe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/keyboard/keyboard_input.hpp"

namespace zentu::host {

/// Reads ahead in blocks: EINTR is retried and a descriptor that answers EAGAIN is waited on.
/// The end of the input, or a read that fails, is the end for good.
class FdByteInput final : public ByteInput {
public:
    /// Does not take ownership of `fd`.
    explicit FdByteInput(int fd) : fd_(fd) {}
    std::optional<std::uint8_t> read_byte() override;

private:
    static constexpr std::size_t buffer_size = 4096;

    int fd_;
    std::array<std::uint8_t, buffer_size> buffer_{};
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
};

}  // namespace zentu::host
