#pragma once
/// The keyboard as the dialogue reads it: the line input with its editor, the key poll and the
/// timed pause, over one type-ahead buffer of PC keys.
///
/// Host choices:
/// - The type-ahead buffer holds 256 keys (the PC's holds 15), so that a pasted name is not cut
///   short; a key arriving while it is full is dropped.
/// - Ctrl-PrtSc (the key {0, 114}) is seen as it arrives and switches the printer echo when the
///   line input next finds no key waiting; the key itself also reaches the editor, which beeps.
///   Ctrl-NumLock does not exist on this host: a terminal has no way to report it.
/// - Redirected standard input: the line input reads its bytes as character keys (a 0 byte as
///   254) and shows no cursor; the key poll waits for one byte per call; the timed pause waits
///   its time without reading the input (so that scripted input is not used up), and a pause
///   without a time limit returns at once, since no key can come.
/// - A key poll that finds nothing waiting waits up to `empty_poll_wait_ms` for a key before it
///   answers empty, so that the dialogue's polling loop sleeps instead of spinning.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/dialogue_console.hpp"
#include "console/line_editor.hpp"
#include "console/screen.hpp"
#include "errors/call_site.hpp"
#include "host/keyboard/keyboard_input.hpp"
#include "host/system/clock.hpp"

namespace zentu::console {

class Keyboard final : public TypedInput {
public:
    static constexpr std::size_t type_ahead_capacity = 256;
    /// Long enough that a menu waiting for its key wakes only 20 times a second; a key that
    /// arrives meanwhile ends the wait at once, so nobody waits for it.
    static constexpr int empty_poll_wait_ms = 50;

    /// Exactly one of `keys` (standard input is a terminal) and `redirected_input` is given.
    Keyboard(Screen& screen, host::Clock& clock, host::KeyboardInput* keys,
             host::ByteInput* redirected_input);

    /// Ends the program, as at the main routine's end, when a signal from outside asked for it;
    /// called at every wait of the keyboard and between the lines of a conversion.
    static void end_if_signalled();

    /// Writes `prompt` and edits a line until Enter; returns the text. Ctrl-C or Ctrl-Break
    /// raises the break (0x800D); a redirected input that ends before a CR raises
    /// "Input past end of file" (62).
    std::string line_input(std::string_view prompt, CallSite site = {}) override;
    /// The next waiting key: empty, its character code, or byte 0 and the scan code of an
    /// extended key; other extended keys and the break code are thrown away. Ends the program
    /// normally at the end of a redirected input.
    std::string key_poll() override;
    /// Returns after `seconds` (1 to 131071; any other number waits without a time limit) or
    /// when a key goes down; the key stays in the buffer.
    void timed_pause(std::int32_t seconds) override;

    /// Empties the type-ahead buffer, also of what the terminal already sent.
    void discard_typed();
    /// Waits for one key going into the buffer (any key, the break code included), takes it and
    /// shows nothing; returns at once when standard input is redirected.
    void wait_for_key();

private:
    enum class Woke { key, press, deadline };

    std::string read_redirected_line(LineEditor& editor, CallSite site);
    /// Acts on what a key did to the edit line: true once Enter has finished it; the break
    /// empties the keyboard buffer and raises 0x800D with the cursor at the end of the text.
    bool finished(LineEditor& editor, EditOutcome outcome, CallSite site);
    /// The next key for the line input, waiting with the cursor shown when none is there.
    host::PcKey next_editor_key(LineEditor& editor);
    /// Takes into the buffer every key the terminal already has, without waiting.
    void take_waiting_keys();
    /// Waits until a key goes down or `deadline` passes, redrawing the screen when asked to.
    Woke wait_for_press(std::optional<std::chrono::nanoseconds> deadline);
    /// Puts a key that went down into the buffer; false when the buffer is full.
    bool accept(host::PcKey key);
    /// The requests of the system keys, served while the line input waits.
    void serve_system_keys();
    host::PcKey pop_key();

    Screen& screen_;
    host::Clock& clock_;
    host::KeyboardInput* keys_;
    host::ByteInput* redirected_input_;
    std::deque<host::PcKey> type_ahead_;
    int printer_echo_switches_ = 0;
};

}  // namespace zentu::console
