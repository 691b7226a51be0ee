// The attention tone recorded by the speaker's WAV output and the printer road, end to end.

#include <gtest/gtest.h>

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

TEST(AttentionTone, RecordingHoldsTheTenNotesWhileTheProgramWaitsAtTheInputPrompt) {
    const WorkDir directory;
    const std::string wav_path = directory.path_of("speaker.wav");
    PtyScreen terminal;
    terminal.start(zentu_child(directory, {{"ZENTU_SPEAKER", "wav:" + wav_path}}));
    ASSERT_TRUE(terminal.wait_for_text("Enter name of input file")) << terminal.dump();
    // The last notes play on after the prompt shows; on a loaded machine the player's thread may
    // be late, so wait for the player to write them rather than for a fixed time.
    fakes::WavFile wav;
    for (int tries = 0; tries < 100; ++tries) {
        terminal.settle(50);
        wav = fakes::WavFile::read(wav_path);
        if (wav.valid && wav.seconds() >= 10 * note_seconds * 0.95) break;
    }
    ASSERT_TRUE(wav.valid);
    EXPECT_NEAR(wav.seconds(), 10 * note_seconds, 10 * note_seconds * 0.05);
    EXPECT_NEAR(wav.frequency_hz(note_start(1) + 50, note_span()), 1193180.0 / 1704, 700 * 0.02);
    EXPECT_NEAR(wav.frequency_hz(note_start(3) + 50, note_span()), 1193180.0 / 1136, 1050 * 0.02);
    // The tenth, 27000 Hz, lies above half the sample rate.
    EXPECT_EQ(wav.loud_samples(note_start(10) + 50, note_span()), 0u);
    EXPECT_GT(wav.loud_samples(note_start(9) + 50, note_span()), note_span() / 2);

    terminal.send_keys("\r");
    EXPECT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    // Recorded to the end, silence after the tone.
    const auto whole = fakes::WavFile::read(wav_path);
    EXPECT_TRUE(whole.valid);
    EXPECT_GT(whole.seconds(), wav.seconds());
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
    // returned, never all ten notes' worth more.
    const auto wav = fakes::WavFile::read(wav_path);
    ASSERT_TRUE(wav.valid);
    const double fast_tick_s = 2048.0 / 1193180.0;
    RecordProperty("sounding_seconds", std::to_string(wav.sounding_seconds()));
    EXPECT_GE(wav.sounding_seconds(), 103 * fast_tick_s * 0.95);
    EXPECT_LE(wav.sounding_seconds(), 130 * fast_tick_s * 1.05);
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
