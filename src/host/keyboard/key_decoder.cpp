// Terminal input bytes decoded into PC keys.

#include "host/keyboard/key_decoder.hpp"

namespace zentu::host {

// Fed bytes wait in the tokenizer until next() maps their tokens into ready_, a queue because one
// token can give several events.
KeyDecoder::KeyDecoder(std::uint8_t erase_byte, std::span<const DescribedKey> described)
    : mapper_(erase_byte, described) {}

void KeyDecoder::feed(std::string_view bytes) {
    tokenizer_.feed(bytes);
}

std::optional<KeyEvent> KeyDecoder::next(bool timed_out) {
    // A token may give no event, as a kitty key release can, so one pass may not suffice.
    while (ready_.empty()) {
        const auto token = tokenizer_.next(timed_out);
        if (!token) break;
        mapper_.map(*token, ready_);
    }
    if (ready_.empty()) return std::nullopt;
    KeyEvent event = ready_.front();
    ready_.pop_front();
    return event;
}

bool KeyDecoder::wants_more() const {
    return tokenizer_.wants_more();
}

// The mapper keeps its state: an awaited cursor report stays awaited.
void KeyDecoder::clear() {
    tokenizer_.clear();
    ready_.clear();
}

}  // namespace zentu::host
