#pragma once
/// The keyboard as the dialogue reads it: the line input, the key poll and the timed pause.

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/call_site.hpp"

namespace zentu::console {

class TypedInput {
public:
    virtual ~TypedInput() = default;
    /// Writes `prompt` and edits a line until Enter; returns the text.
    virtual std::string line_input(std::string_view prompt, CallSite site = {}) = 0;
    /// The next waiting key: empty, its character code, or byte 0 and an extended key's scan code.
    virtual std::string key_poll() = 0;
    /// Returns after `seconds` or when a key goes down; the key stays in the buffer.
    virtual void timed_pause(std::int32_t seconds) = 0;
};

}  // namespace zentu::console
