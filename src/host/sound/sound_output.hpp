#pragma once
/// Where the speaker's sound goes: a square wave of a timer divisor from a moment on, or silence.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zentu::host {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    /// From `at` (on the host clock) on, a square wave of timer_input_hz / `divisor` Hz sounds.
    virtual void tone(std::uint16_t divisor, std::chrono::nanoseconds at) = 0;
    /// From `at` on, nothing sounds.
    virtual void silence(std::chrono::nanoseconds at) = 0;
    /// Ends the output at `at`: a recording is completed, a device is released. Later calls are
    /// ignored.
    virtual void finish(std::chrono::nanoseconds at) = 0;
};

/// Silence: every call is accepted and nothing sounds.
class NoSound final : public SoundOutput {
public:
    void tone(std::uint16_t, std::chrono::nanoseconds) override {}
    void silence(std::chrono::nanoseconds) override {}
    void finish(std::chrono::nanoseconds) override {}
};

/// The output that ZENTU_SPEAKER names: "auto", empty or unset (the default sound device, silent
/// when there is none), "none", or "wav:PATH". Anything else is silence.
std::unique_ptr<SoundOutput> make_sound_output(const char* setting);

/// What is wrong with a ZENTU_SPEAKER value, as one line for the user; nothing when
/// `make_sound_output` knows it (a null `setting` is unset).
std::optional<std::string> sound_setting_problem(const char* setting);

/// The system's default sound device through a sound library loaded at run time; silent when the
/// library or a device is missing.
std::unique_ptr<SoundOutput> make_device_sound_output();

/// A 48 kHz 16-bit mono PCM WAV recording from the first tone to `finish`; its header is valid
/// after every write. Silence when the file cannot be created.
std::unique_ptr<SoundOutput> make_wav_sound_output(const std::string& path);

}  // namespace zentu::host
