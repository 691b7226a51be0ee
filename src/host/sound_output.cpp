/*
 * Chooses the speaker's output from a setting: null, empty or "auto" gives the default device,
 * "wav:" with a path a recording, and anything else, a bare "wav:" included, silence.
 */
#include "host/sound_output.hpp"

#include <string_view>

namespace zentu::host {

std::unique_ptr<SoundOutput> make_sound_output(const char* setting) {
    const std::string_view value = setting == nullptr ? std::string_view{} : setting;
    constexpr std::string_view wav_prefix = "wav:";
    if (value.empty() || value == "auto") return make_device_sound_output();
    if (value.starts_with(wav_prefix) && value.size() > wav_prefix.size()) {
        return make_wav_sound_output(std::string(value.substr(wav_prefix.size())));
    }
    return std::make_unique<NoSound>();
}

}  // namespace zentu::host
