#pragma once
/// A band-limited square wave: the odd harmonics of the fundamental below half the sample rate,
/// so that a fundamental above it is silent instead of aliasing.

#include <cstdint>
#include <span>

namespace zentu::host {

inline constexpr int sound_sample_rate_hz = 48000;

class SquareWave {
public:
    explicit SquareWave(int sample_rate_hz = sound_sample_rate_hz, double amplitude = 0.25)
        : sample_rate_hz_(sample_rate_hz), amplitude_(amplitude) {}

    /// Sounds the square wave of a timer divisor from the next sample on, keeping the phase.
    void set_divisor(std::uint16_t divisor);
    /// Silence from the next sample on.
    void set_silent() { frequency_hz_ = 0.0; }
    bool silent() const { return frequency_hz_ == 0.0; }

    /// Fills `samples` with the next samples (16-bit signed).
    void render(std::span<std::int16_t> samples);

private:
    int sample_rate_hz_;
    double amplitude_;
    double frequency_hz_ = 0.0;
    int harmonic_count_ = 0;  ///< odd harmonics below half the sample rate
    double phase_cycles_ = 0.0;
};

}  // namespace zentu::host
