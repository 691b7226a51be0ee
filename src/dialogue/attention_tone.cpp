// The attention tone's ten tones.

#include "dialogue/attention_tone.hpp"

#include "errors/program_sites.hpp"

namespace zentu::dialogue {

namespace {
constexpr float tone_duration_ticks = 0.4f;
constexpr int low_factor_hz = 70;
constexpr int high_factor_hz = 900;
}  // namespace

void attention_tone(console::ToneRequests& tone) {
    for (int step = 10; step <= 30; step += 5) {
        tone.sound(step * low_factor_hz, tone_duration_ticks, sites::attention_tone::low_tone);
        // The highest request is 30 times 900, 27000 Hz. ToneGenerator raises an overflow above
        // 32767, so a step of 37 (33300 Hz) would already end the sweep.
        tone.sound(step * high_factor_hz, tone_duration_ticks, sites::attention_tone::high_tone);
    }
}

}  // namespace zentu::dialogue
