#pragma once
/// The attention tone: a short sweep of ten tones before each input screen and refusal.

#include "console/tone_requests.hpp"

namespace zentu::dialogue {

/// Ten requests of 0.4 clock ticks: for the steps 10, 15, 20, 25 and 30, first the step times
/// 70 Hz, then the step times 900 Hz. Returns when the tenth is queued.
void attention_tone(console::ToneRequests& tone);

}  // namespace zentu::dialogue
