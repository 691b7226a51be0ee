#pragma once
/// The tone request: checks a frequency and a duration, turns them into a note and queues it for
/// the note player, waiting while the player is more than a note behind.

#include "console/dialogue_console.hpp"
#include "console/note_player.hpp"

namespace zentu::console {

class ToneGenerator final : public ToneRequests {
public:
    explicit ToneGenerator(NotePlayer& player) : player_(player) {}

    /// `duration_ticks` is taken as the single-precision number it was written as. A negative
    /// duration (minus zero too), one of 65535.5 ticks or more, or a frequency from 1 to 36 or
    /// below 0 raises "Illegal function call" (5); a duration of zero silences the player.
    void sound(double frequency_hz, double duration_ticks, CallSite site = {}) override;

    /// Cuts off the sounding note and drops the queued ones (the program's end).
    void stop() { player_.stop(); }
    /// Returns once the player has stopped; the beep waits for this.
    void wait_for_silence();

private:
    NotePlayer& player_;
};

/// The timer divisor of a frequency of 37 to 32767 Hz, or of 0 Hz (a pitch above hearing).
std::uint16_t tone_divisor(int frequency_hz);

}  // namespace zentu::console
