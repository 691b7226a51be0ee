// The speaker's sound output made from its setting, and the check of the setting.

#include "host/sound/sound_output.hpp"

#include <string_view>

namespace zentu::host {

namespace {

constexpr std::string_view wav_prefix = "wav:";

}  // namespace

std::unique_ptr<SoundOutput> make_sound_output(const char* setting) {
    // A null pointer becomes an empty view first, because building a string_view from null is
    // undefined.
    const std::string_view value = setting == nullptr ? std::string_view{} : setting;
    if (value.empty() || value == "auto") return make_device_sound_output();
    // "wav:a.wav" records to "a.wav"; a bare "wav:" fails the size test and falls through to
    // silence.
    if (value.starts_with(wav_prefix) && value.size() > wav_prefix.size()) {
        return make_wav_sound_output(std::string(value.substr(wav_prefix.size())));
    }
    return std::make_unique<NoSound>();
}

std::optional<std::string> sound_setting_problem(const char* setting) {
    const std::string_view value = setting == nullptr ? std::string_view{} : setting;
    if (value.empty() || value == "auto" || value == "none") return std::nullopt;
    // Tested before the prefix check below, which a bare "wav:" would also pass and so be reported
    // as no problem.
    if (value == wav_prefix) return "ZENTU_SPEAKER=wav: names no file (wav:PATH records to PATH)";
    if (value.starts_with(wav_prefix)) return std::nullopt;
    return "ZENTU_SPEAKER=" + std::string(value) + " is not known (auto, none or wav:PATH)";
}

}  // namespace zentu::host
