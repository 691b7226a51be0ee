// The tone request's checks of frequency and duration, and the note it queues.

#include "console/tone_generator.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"

namespace zentu::console {

namespace {

constexpr std::uint32_t float_sign_bit = 0x8000'0000U;
constexpr double fast_ticks_per_tick_rounded = 22.0;
constexpr double longest_rounded_ticks = 65535.0;
constexpr double longest_count = 65535.0;
constexpr std::uint16_t zero_hz_divisor = 18;
constexpr int lowest_frequency_hz = 37;

/// The duration as the single-precision number the caller wrote.
float single_precision(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::infinity();
    if (value < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

/// Rounds to the nearest integer, halves to even.
double nearest(double value) {
    return std::nearbyint(value);
}

}  // namespace

std::uint16_t tone_divisor(int frequency_hz) {
    if (frequency_hz == 0) return zero_hz_divisor;
    return static_cast<std::uint16_t>(host::timer_input_hz / frequency_hz);
}

void ToneGenerator::sound(double frequency_hz, double duration_ticks, CallSite site) {
    // The frequency arrives as a signed 16-bit integer: converting it comes before the request.
    const double frequency = nearest(frequency_hz);
    if (!(frequency >= std::numeric_limits<std::int16_t>::min() &&
          frequency <= std::numeric_limits<std::int16_t>::max())) {
        raise_error(error::overflow, site);
    }
    const int hz = static_cast<int>(frequency);
    const float duration = single_precision(duration_ticks);
    const auto bits = std::bit_cast<std::uint32_t>(duration);
    if ((bits & float_sign_bit) != 0) raise_error(error::illegal_function_call, site);
    if ((bits >> 16) == 0) {
        player_.stop();
        return;
    }
    // A NaN or an infinity fails this test as well.
    if (!(nearest(duration) <= longest_rounded_ticks)) {
        raise_error(error::illegal_function_call, site);
    }
    // The product of a single-precision number and 22 is exact in double precision.
    const double n = std::min(nearest(static_cast<double>(duration) * fast_ticks_per_tick_rounded),
                              longest_count);
    if (n == 0.0) return;
    const auto count = static_cast<std::uint32_t>(n);

    // Wait until the player is at most one note and one fast tick behind.
    for (NotePlayerState state = player_.state();
         state.queued_notes > 1 || state.remaining_fast_ticks > 1; state = player_.state()) {
        const std::int64_t ahead =
            state.remaining_fast_ticks > 1 ? state.remaining_fast_ticks - 1 : 1;
        player_.sleep_until_fast_tick(state.fast_tick + ahead);
    }
    // Wait for room in the queue.
    for (NotePlayerState state = player_.state(); state.queue_bytes > note_queue_room_bytes;
         state = player_.state()) {
        const std::int64_t ahead = std::max<std::int64_t>(state.remaining_fast_ticks, 1);
        player_.sleep_until_fast_tick(state.fast_tick + ahead);
    }

    if (hz < 0 || (hz > 0 && hz < lowest_frequency_hz)) {
        raise_error(error::illegal_function_call, site);
    }
    const auto note_count = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(count + count / 2, std::numeric_limits<std::uint16_t>::max()));
    player_.add({note_count, tone_divisor(hz)});
}

void ToneGenerator::wait_for_silence() {
    for (NotePlayerState state = player_.state(); state.running; state = player_.state()) {
        player_.sleep_until_fast_tick(state.fast_tick +
                                      std::max<std::int64_t>(state.remaining_fast_ticks, 1));
    }
}

}  // namespace zentu::console
