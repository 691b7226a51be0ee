#pragma once
/// Reads a 16-bit mono PCM WAV file and measures what it holds: the header's fields, the samples,
/// the frequency of a stretch by its zero crossings and the stretches that are not silent.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zentu::fakes {

struct WavFile {
    bool valid = false;  ///< RIFF/WAVE, PCM, and the sizes agree with the file's length
    std::uint32_t sample_rate_hz = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits_per_sample = 0;
    std::vector<std::int16_t> samples;

    static WavFile read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        WavFile wav;
        if (bytes.size() < 44) return wav;
        auto u32 = [&](std::size_t at) {
            std::uint32_t value = 0;
            for (int i = 3; i >= 0; --i) {
                value =
                    value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
            }
            return value;
        };
        auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(u32(at) & 0xFFFF); };
        const std::uint32_t data_bytes = u32(40);
        wav.valid = bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 8, "WAVEfmt ") == 0 &&
                    bytes.compare(36, 4, "data") == 0 && u32(4) == 36 + data_bytes &&
                    u32(16) == 16 && u16(20) == 1 && bytes.size() == 44 + data_bytes;
        wav.channels = u16(22);
        wav.sample_rate_hz = u32(24);
        wav.bits_per_sample = u16(34);
        wav.valid = wav.valid && u32(28) == wav.sample_rate_hz * wav.channels * 2 &&
                    u16(32) == wav.channels * 2;
        const std::size_t count = (bytes.size() - 44) / 2;
        wav.samples.resize(count);
        if (count > 0) std::memcpy(wav.samples.data(), bytes.data() + 44, count * 2);
        return wav;
    }

    double seconds() const { return static_cast<double>(samples.size()) / sample_rate_hz; }

    /// The frequency of samples [first, first + count) from its rising zero crossings.
    double frequency_hz(std::size_t first, std::size_t count) const {
        std::vector<double> crossings;
        for (std::size_t i = first + 1; i < first + count && i < samples.size(); ++i) {
            const double a = samples[i - 1];
            const double b = samples[i];
            if (a < 0 && b >= 0) crossings.push_back(static_cast<double>(i - 1) + (-a) / (b - a));
        }
        if (crossings.size() < 2) return 0.0;
        const double span = crossings.back() - crossings.front();
        return static_cast<double>(crossings.size() - 1) * sample_rate_hz / span;
    }

    /// Samples in [first, first + count) whose magnitude passes `threshold`.
    std::size_t loud_samples(std::size_t first, std::size_t count, int threshold = 100) const {
        std::size_t loud = 0;
        for (std::size_t i = first; i < first + count && i < samples.size(); ++i) {
            if (samples[i] > threshold || samples[i] < -threshold) ++loud;
        }
        return loud;
    }

    /// How long the samples that pass `threshold` last together, in seconds: the time a tone
    /// sounded, without the silent gaps between its notes.
    double loud_seconds(int threshold = 100) const {
        return static_cast<double>(loud_samples(0, samples.size(), threshold)) / sample_rate_hz;
    }

    /// From the first to the last sample that passes `threshold`, in seconds (0 when none does).
    double sounding_seconds(int threshold = 100) const {
        std::size_t first = samples.size();
        std::size_t last = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (samples[i] > threshold || samples[i] < -threshold) {
                if (first == samples.size()) first = i;
                last = i;
            }
        }
        if (first == samples.size()) return 0.0;
        return static_cast<double>(last - first + 1) / sample_rate_hz;
    }
};

}  // namespace zentu::fakes
