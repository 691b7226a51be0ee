// The attention tone recorded by the speaker's WAV output and the printer road, end to end.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dialogue_texts.hpp"
#include "pty_vterm.hpp"
#include "support/wav_file.hpp"
#include "work_dir.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

const std::string hit_any_key = "Hit any key to return to system";
/// One note of the attention tone: 13 fast ticks of 2048 / 1193180 s.
constexpr double note_seconds = 13 * 2048.0 / 1193180.0;
constexpr double samples_per_note = note_seconds * 48000;

std::size_t note_start(int note) {
    return static_cast<std::size_t>(samples_per_note * (note - 1));
}

/// The middle of a note, clear of its edges.
std::size_t note_span() {
    return static_cast<std::size_t>(samples_per_note) - 100;
}

/// Whether a stretch of `note_span()` samples at `frequency` (within 2%) starts anywhere from
/// `first` on: a note found wherever it lies, since on a loaded machine the program may queue a
/// note late and leave a silent gap before it.
bool has_note_at(const fakes::WavFile& wav, double frequency, std::size_t first) {
    for (std::size_t at = first; at + note_span() <= wav.samples.size(); at += 48) {
        if (std::abs(wav.frequency_hz(at, note_span()) - frequency) <= frequency * 0.02) {
            return true;
        }
    }
    return false;
}

TEST(AttentionTone, RecordingHoldsTheTenNotesWhileTheProgramWaitsAtTheInputPrompt) {
    const WorkDir directory;
    const std::string wav_path = directory.path_of("speaker.wav");
    PtyScreen terminal;
    terminal.start(zentu_child(directory, {{"ZENTU_SPEAKER", "wav:" + wav_path}}));
    ASSERT_TRUE(terminal.wait_for_text("Enter name of input file")) << terminal.dump();
    // The last notes play on after the prompt shows; wait for the player to write them all.
    fakes::WavFile wav;
    ASSERT_TRUE(terminal.wait_until([&](const PtyScreen&) {
        wav = fakes::WavFile::read(wav_path);
        return wav.valid && wav.seconds() >= 10 * note_seconds * 0.95;
    })) << "recorded: "
        << wav.seconds() << " s";
    RecordProperty("recorded_seconds", std::to_string(wav.seconds()));
    // Nine notes sound, about 22.3 ms each; the tenth, 27000 Hz, lies above half the sample rate
    // and is silent. Their sum is checked, not the span from first to last: on a busy machine a
    // request can come after the queue ran dry, and the player is silent until it comes.
    RecordProperty("loud_seconds", std::to_string(wav.loud_seconds()));
    EXPECT_NEAR(wav.loud_seconds(), 9 * note_seconds, 9 * note_seconds * 0.05);
    // The first note starts the recording; the third follows the first two.
    EXPECT_NEAR(wav.frequency_hz(note_start(1) + 50, note_span()), 1193180.0 / 1704, 700 * 0.02);
    EXPECT_TRUE(has_note_at(wav, 1193180.0 / 1136, note_start(3)));

    terminal.send_keys("\r");
    EXPECT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    // Recorded to the end, silence after the tone.
    const auto whole = fakes::WavFile::read(wav_path);
    EXPECT_TRUE(whole.valid);
    EXPECT_GT(whole.seconds(), wav.seconds());
    EXPECT_NEAR(whole.loud_seconds(), 9 * note_seconds, 9 * note_seconds * 0.05);
}

TEST(PrinterRoad, SendsAFormFeedAndTheEndCutsTheQueuedNotes) {
    const WorkDir directory;
    const std::string wav_path = directory.path_of("speaker.wav");
    PtyScreen terminal;
    terminal.start(zentu_child(
        directory,
        {{"ZENTU_SPEAKER", "wav:" + wav_path}, {"ZENTU_LPT1", directory.path_of("printer")}},
        {" fF "}));
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    EXPECT_EQ(directory.read("printer"), "\f\r\n");
    EXPECT_EQ(terminal.trimmed_row(23), "   " + std::string(texts::goodbye)) << terminal.dump();

    // The end comes right after the tenth request returns, when the ninth and tenth notes are
    // still queued, and drops them: about 7.9 notes (103 fast ticks, 0.177 s) sound on a quiet
    // machine. How much later the end comes on a loaded one is not the program's to decide, so
    // only the bounds are checked: never less than what sounded before the tenth request
    // returned, never all ten notes' worth more. The sound is summed without the silent gaps a
    // busy machine can leave between notes.
    const auto wav = fakes::WavFile::read(wav_path);
    ASSERT_TRUE(wav.valid);
    const double fast_tick_s = 2048.0 / 1193180.0;
    RecordProperty("loud_seconds", std::to_string(wav.loud_seconds()));
    EXPECT_GE(wav.loud_seconds(), 103 * fast_tick_s * 0.95);
    EXPECT_LE(wav.loud_seconds(), 130 * fast_tick_s * 1.05);
}

TEST(PrinterRoad, PrinterCommandReceivesTheFormFeed) {
    const WorkDir directory;
    PtyScreen terminal;
    terminal.start(zentu_child(
        directory, {{"ZENTU_LPT1", "|cat > '" + directory.path_of("job") + "'"}}, {"FF"}));
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    EXPECT_EQ(directory.read("job"), "\f\r\n");
}

TEST(PrinterRoad, PrinterFailuresAreNumberedErrors) {
    struct Row {
        const char* printer;  ///< ZENTU_LPT1; empty: none configured
        const char* message;
    };
    const std::vector<Row> rows = {
        {"", "Device unavailable"},
        {"|cat > /dev/null; exit 3", "Device I/O error"},
        {"/dev/full", "Out of paper"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.printer);
        const WorkDir directory;
        PtyScreen terminal;
        terminal.answer_prompt(hit_any_key, " ");
        terminal.start(zentu_child(directory, {{"ZENTU_LPT1", row.printer}}, {"FF"}));
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
        EXPECT_NE(terminal.dump().find(row.message), std::string::npos) << terminal.dump();
    }
}

}  // namespace
}  // namespace zentu::e2e
