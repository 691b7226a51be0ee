// The WAV recording of the speaker: its header, its length, the pitch of its notes.

#include <gtest/gtest.h>

#include <chrono>

#include "host/sound/sound_output.hpp"
#include "support/temp_directory.hpp"
#include "support/wav_file.hpp"

namespace zentu::host {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One channel at 48000 samples a second gives 48000 / 10 = 4800 samples for 100 ms; the lengths
// expected below are exact multiples of this.
constexpr std::size_t samples_per_100_ms = 4800;

TEST(WavSound, RecordsFromTheFirstNoteWithAValidHeaderAfterEveryWrite) {
    fakes::TempDirectory dir;
    const std::string path = (dir / "speaker.wav").string();
    auto output = make_sound_output(("wav:" + path).c_str());
    // Nothing is recorded before the first note: the file is an empty recording.
    auto wav = fakes::WavFile::read(path);
    EXPECT_TRUE(wav.valid);
    EXPECT_TRUE(wav.samples.empty());

    // Recording time counts from the first note, not from zero on the clock. If the 7 s before it
    // were recorded too, the length checks below would fail.
    const auto start = seconds(7);
    output->tone(1704, start);
    output->tone(1136, start + milliseconds(100));
    output->silence(start + milliseconds(200));
    // Without `finish`, as after a signal: the file holds all up to the last change.
    wav = fakes::WavFile::read(path);
    EXPECT_TRUE(wav.valid);
    EXPECT_EQ(wav.sample_rate_hz, 48000u);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits_per_sample, 16);
    // The first tone covers 0 to 100 ms and the second 100 to 200 ms, so 2 * 4800 = 9600 samples
    // are in the file once `silence` is called.
    EXPECT_EQ(wav.samples.size(), 2 * samples_per_100_ms);

    output->finish(start + milliseconds(500));
    output->tone(1704, start + seconds(1));  // after the end: ignored
    wav = fakes::WavFile::read(path);
    EXPECT_TRUE(wav.valid);
    // The end at 500 ms fills up the silence: 5 * 4800 = 24000 samples. The tone at 1 s would have
    // made the file longer.
    EXPECT_EQ(wav.samples.size(), 5 * samples_per_100_ms);
    // The arguments are a first sample and a count: 14400 samples from sample 9600 on, which is
    // everything after the second tone.
    EXPECT_EQ(wav.loud_samples(2 * samples_per_100_ms, 3 * samples_per_100_ms), 0u);
}

TEST(WavSound, NotesHaveTheirPitchAndThoseAboveHalfTheSampleRateAreSilent) {
    struct Row {
        std::uint16_t divisor;
        double frequency_hz;  ///< 0: silent
    };
    // A note's pitch is 1193180 / divisor, and half the sample rate is 24000 Hz. Divisor 88 gives
    // about 13559 Hz and is still heard; 44 gives about 27118 Hz and must be silent.
    const std::vector<Row> rows = {
        {1704, 1193180.0 / 1704},
        {1136, 1193180.0 / 1136},
        {88, 1193180.0 / 88},
        {32248, 1193180.0 / 32248},
        {44, 0.0},
        {18, 0.0},
    };
    fakes::TempDirectory dir;
    const std::string path = (dir / "notes.wav").string();
    auto output = make_wav_sound_output(path);
    const auto start = seconds(1);
    // Note i starts i * 100 ms after the first and lasts until the next one, so its samples begin
    // at i * 4800. The last note is ended by `finish` at 600 ms.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        output->tone(rows[i].divisor, start + milliseconds(100) * static_cast<int>(i));
    }
    output->finish(start + milliseconds(100) * static_cast<int>(rows.size()));
    const auto wav = fakes::WavFile::read(path);
    ASSERT_TRUE(wav.valid);
    ASSERT_EQ(wav.samples.size(), rows.size() * samples_per_100_ms);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].divisor);
        const std::size_t first = i * samples_per_100_ms;
        if (rows[i].frequency_hz == 0.0) {
            EXPECT_EQ(wav.loud_samples(first, samples_per_100_ms), 0u);
        } else {
            // The lowest note, about 37 Hz, has fewer than four periods in its 100 ms; the 2 %
            // allowed is about 0.74 Hz there.
            EXPECT_NEAR(wav.frequency_hz(first, samples_per_100_ms), rows[i].frequency_hz,
                        rows[i].frequency_hz * 0.02);
            EXPECT_GT(wav.loud_samples(first, samples_per_100_ms), samples_per_100_ms / 2);
        }
    }
}

TEST(SoundOutput, OnlyKnownSettingsPass) {
    // The null pointer stands for an unset variable. Its cast gives the list a single element
    // type, without which the loop would not compile.
    for (const char* known : {static_cast<const char*>(nullptr), "", "auto", "none", "wav:x.wav"})
        EXPECT_EQ(sound_setting_problem(known), std::nullopt) << (known ? known : "unset");
    // The match is exact: another case, a space at the end or a recording without a path is
    // refused.
    for (const char* unknown : {"beeper", "wav:", "AUTO", "none "}) {
        const auto problem = sound_setting_problem(unknown);
        ASSERT_TRUE(problem.has_value()) << unknown;
        EXPECT_TRUE(problem->starts_with("ZENTU_SPEAKER=")) << *problem;
    }
}

TEST(SoundOutput, SettingChoosesTheOutput) {
    fakes::TempDirectory dir;
    // "none", an unknown word and an unusable recording path are all silence that accepts calls.
    for (const std::string setting : {"none", "beeper", "wav:", "wav:/no/such/dir/x.wav"}) {
        // "beeper" and "wav:" are refused by `sound_setting_problem`, yet here they must still
        // give an output that can be called, never null.
        auto output = make_sound_output(setting.c_str());
        ASSERT_NE(output, nullptr) << setting;
        output->tone(1704, seconds(1));
        output->finish(seconds(2));
    }
    auto recording = make_sound_output(("wav:" + (dir / "a.wav").string()).c_str());
    // Read while the recording is still open and without a note: the header must be valid from the
    // moment the output is made.
    EXPECT_TRUE(fakes::WavFile::read((dir / "a.wav").string()).valid);
}

}  // namespace
}  // namespace zentu::host
