#pragma once
/// A redirected standard input that delivers the bytes of a string, then its end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host/keyboard/keyboard_input.hpp"

namespace zentu::fakes {

class ScriptedBytes final : public host::ByteInput {
public:
    explicit ScriptedBytes(std::string bytes) : bytes_(std::move(bytes)) {}

    std::optional<std::uint8_t> read_byte() override {
        if (position_ == bytes_.size()) {
            ++reads_at_end;
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(bytes_[position_++]);
    }

    /// How many bytes have been read.
    std::size_t position() const { return position_; }

    int reads_at_end = 0;

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

}  // namespace zentu::fakes
