// The key decoder on arbitrary terminal bytes: fed all at once or in pieces it gives the same
// events, and a timed-out wait resolves every byte it still holds.
//
// Input: one control byte (bit 0: VERASE is 0x08; bit 1: a cursor report is announced; the rest
// picks the piece lengths), then the terminal's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/keyboard/key_mapper.hpp"

namespace {

using zentu::host::KeyDecoder;
using zentu::host::KeyEvent;

void take_events(KeyDecoder& decoder, std::vector<KeyEvent>& events, bool timed_out) {
    while (auto event = decoder.next(timed_out)) events.push_back(*event);
}

KeyDecoder make_decoder(std::uint8_t control) {
    KeyDecoder decoder((control & 1) != 0 ? std::uint8_t{0x08} : std::uint8_t{0x7F});
    if ((control & 2) != 0) decoder.expect_cursor_report();
    return decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder whole = make_decoder(control);
    std::vector<KeyEvent> whole_events;
    whole.feed(bytes);
    take_events(whole, whole_events, false);

    // Piece lengths from 1 to 8, in a pattern the control byte picks.
    KeyDecoder pieces = make_decoder(control);
    std::vector<KeyEvent> piece_events;
    std::uint32_t pattern = 0x9E3779B9u * (control | 1u);
    for (std::size_t at = 0; at < bytes.size();) {
        pattern = pattern * 1664525u + 1013904223u;
        const std::size_t length = 1 + (pattern >> 29);
        pieces.feed(bytes.substr(at, length));
        at += length;
        take_events(pieces, piece_events, false);
    }
    if (piece_events != whole_events) std::abort();
    if (whole.wants_more() != pieces.wants_more()) std::abort();

    // No byte comes within the time limit: whatever is held resolves or is thrown away.
    take_events(whole, whole_events, true);
    take_events(pieces, piece_events, true);
    if (piece_events != whole_events) std::abort();
    if (whole.wants_more()) std::abort();
    return 0;
}
