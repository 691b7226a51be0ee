// A band-limited square wave of a timer divisor.

#include "host/sound/square_wave.hpp"

#include <cmath>
#include <numbers>

#include "host/system/clock.hpp"

namespace zentu::host {

void SquareWave::set_divisor(std::uint16_t divisor) {
    // A divisor of 0 counts 65536 on the timer.
    const double counts = divisor == 0 ? 65536.0 : static_cast<double>(divisor);
    frequency_hz_ = static_cast<double>(timer_input_hz) / counts;
    const double nyquist_hz = sample_rate_hz_ / 2.0;
    // Harmonics 1, 3, 5, ... strictly below half the sample rate.
    const double highest = std::ceil(nyquist_hz / frequency_hz_) - 1.0;
    harmonic_count_ = highest < 1.0 ? 0 : static_cast<int>((highest + 1.0) / 2.0);
}

void SquareWave::render(std::span<std::int16_t> samples) {
    if (silent() || harmonic_count_ == 0) {
        for (auto& sample : samples) sample = 0;
        if (!silent()) {
            phase_cycles_ += frequency_hz_ * static_cast<double>(samples.size()) / sample_rate_hz_;
            phase_cycles_ -= std::floor(phase_cycles_);
        }
        return;
    }
    const double step_cycles = frequency_hz_ / sample_rate_hz_;
    const double scale = amplitude_ * 32767.0 * 4.0 / std::numbers::pi;
    for (auto& sample : samples) {
        const double x = 2.0 * std::numbers::pi * phase_cycles_;
        // sin(k x) for k = 1, 3, 5, ... by the recurrence sin((k+2)x) = 2 cos(2x) sin(kx) -
        // sin((k-2)x), two multiplications per harmonic.
        const double twice_cos_2x = 2.0 * std::cos(2.0 * x);
        double previous = -std::sin(x);  // sin(-x)
        double current = std::sin(x);
        double sum = 0.0;
        for (int m = 0; m < harmonic_count_; ++m) {
            sum += current / (2 * m + 1);
            const double next = twice_cos_2x * current - previous;
            previous = current;
            current = next;
        }
        sample = static_cast<std::int16_t>(std::lround(scale * sum));
        phase_cycles_ += step_cycles;
        if (phase_cycles_ >= 1.0) phase_cycles_ -= 1.0;
    }
}

}  // namespace zentu::host
