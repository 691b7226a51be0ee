#pragma once
/// The console as the dialogue sees it: the text screen's five operations, the keyboard's three
/// reads, the printer line output and the tone. Each has one class of the console behind it
/// (Screen, Keyboard, PrinterOutput, ToneGenerator) and a twin in the dialogue's tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors/call_site.hpp"

namespace zentu::console {

enum class LineEnd { without, with };

/// The text screen as the dialogue draws on it. A rejected argument raises "Illegal function
/// call" (5) and changes nothing.
class TextScreen {
public:
    virtual ~TextScreen() = default;
    virtual void place_cursor(std::optional<int> row, std::optional<int> column,
                              CallSite site = {}) = 0;
    virtual void select_colour(std::optional<int> foreground, std::optional<int> background,
                               std::optional<int> border = std::nullopt, CallSite site = {}) = 0;
    virtual void clear_screen(CallSite site = {}) = 0;
    virtual void write_text(std::string_view text, LineEnd line_end, CallSite site = {}) = 0;
    virtual void reset_screen_mode(int mode, CallSite site = {}) = 0;
};

/// The keyboard as the dialogue reads it: the line input, the key poll and the timed pause.
class TypedInput {
public:
    virtual ~TypedInput() = default;
    /// Writes `prompt` and edits a line until Enter; returns the text.
    virtual std::string line_input(std::string_view prompt, CallSite site = {}) = 0;
    /// The next waiting key: empty, its character code, or byte 0 and an extended key's scan code.
    virtual std::string key_poll() = 0;
    /// Returns after `seconds` or when a key goes down; the key stays in the buffer.
    virtual void timed_pause(std::int32_t seconds) = 0;
};

/// The printer as the dialogue prints on it: one text and a line end at a time.
class LinePrinter {
public:
    virtual ~LinePrinter() = default;
    /// Sends `text` and a line end; a printer failure raises the error its condition maps to.
    virtual void line_output(std::string_view text, CallSite site = {}) = 0;
};

/// The tone operation as the dialogue uses it: one tone of a frequency for a number of clock ticks.
class ToneRequests {
public:
    virtual ~ToneRequests() = default;
    /// Queues a tone; returns once it is queued (the tone plays in the background).
    virtual void sound(double frequency_hz, double duration_ticks, CallSite site = {}) = 0;
};

}  // namespace zentu::console
