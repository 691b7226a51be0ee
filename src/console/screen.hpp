#pragma once
/// The program's text screen: cursor placement, colour selection, screen clear, text output and the
/// screen mode reset, with the PC's wrapping and scrolling rules, on the screen or on a redirected
/// standard output; the console state; and the output path of the reports.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/dialogue_console.hpp"
#include "errors/call_site.hpp"
#include "host/printer/printer.hpp"
#include "host/screen/display.hpp"
#include "host/screen/video_memory.hpp"
#include "host/terminal/output_stream.hpp"
#include "host/terminal/terminal.hpp"

namespace zentu::console {

/// The console state shared by the screen, the keyboard's line editor and the reports.
struct ConsoleState {
    int cursor_row = 1;     ///< 1 to 25
    int cursor_column = 1;  ///< 1 to 81; 81 is the pending wrap after a character in column 80
    std::uint8_t text_attribute = 0x07;
    std::uint8_t fill_attribute = 0x07;
    int foreground = 7;
    int background = 0;
    int border = 0;
    bool key_labels = false;    ///< switched only by the line editor's Ctrl-T
    bool printer_echo = false;  ///< switched only by the Ctrl-PrtSc system key
    bool cursor_shown =
        true;  ///< false from the first screen clear on, except while the editor waits
    host::CursorShape cursor_shape = host::CursorShape::start;
};

/// The attribute byte of a colour pair: fg modulo 16 in bits 0-3, bg modulo 8 in bits 4-6, bit 7
/// set for fg of 16 or more (blinking).
constexpr std::uint8_t attribute_of(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                     (foreground >= 16 ? 0x80 : 0));
}

/// Standard output redirected to a file or a pipe, as text output sees it: the bytes of one
/// operation are gathered and written at once, and the column that the fit rule measures is kept.
class RedirectedStream {
public:
    explicit RedirectedStream(host::OutputStream& output) : output_(output) {}

    /// One byte of text output: 10 and 13 go as CR LF, every other byte (a tab too) as itself.
    void put_text_byte(std::uint8_t byte);
    /// A line end: CR LF.
    void put_line_end() { put_raw("\r\n"); }
    /// The bell byte of a beep; it takes no column.
    void put_bell() { put_raw("\a"); }
    /// Bytes as they are (the reports); the column follows them.
    void put_raw(std::string_view bytes);

    /// 1 after a line end; a tab jumps to the next of 9, 17, 25, ...; there is no wrap.
    int column() const { return column_; }

    /// Writes what the operation gathered, in one write.
    void flush();

private:
    void count(std::uint8_t byte);

    host::OutputStream& output_;
    std::string pending_;
    int column_ = 1;
};

/// What the screen finds at start.
struct ScreenStart {
    /// The terminal's cursor at start; empty when the terminal did not answer (counts as row 25).
    std::optional<host::TerminalPosition> cursor;
    /// Standard output is a file or a pipe: text output goes to it, not to the screen.
    host::OutputStream* redirected_output = nullptr;
};

/// Every operation that changes cells or the cursor presents the display once, at its end. While
/// standard output is redirected, text output goes to the stream and leaves the cells alone;
/// cursor placement, colour selection, the clear and the mode reset then change only the console
/// state, so that the screen shows nothing but the line editor's echo.
class Screen final : public TextScreen {
public:
    Screen(host::Display& display, host::Printer& printer, const ScreenStart& start);

    // The dialogue's five operations. A rejected argument raises "Illegal function call" (5)
    // and changes nothing.
    void place_cursor(std::optional<int> row, std::optional<int> column,
                      CallSite site = {}) override;
    void select_colour(std::optional<int> foreground, std::optional<int> background,
                       std::optional<int> border = std::nullopt, CallSite site = {}) override;
    void clear_screen(CallSite site = {}) override;
    void write_text(std::string_view text, LineEnd line_end, CallSite site = {}) override;
    void reset_screen_mode(int mode, CallSite site = {}) override;

    /// Text output without the fit rule and without a line end: the line input's prompt.
    void write_characters(std::string_view text, CallSite site = {});

    /// The output path of the fatal and break reports: bytes one by one, CR and LF moving the
    /// cursor, to standard output (the screen or the redirected stream).
    void write_direct(std::string_view bytes);

    /// The beep: waits for the note player to stop, then rings the bell.
    void beep();

    /// Writes a character on the screen by the wrapping and scrolling rules, even when standard
    /// output is redirected (the line editor's echo); nothing goes to the printer.
    void echo_byte(std::uint8_t byte);
    /// `echo_byte` for each byte, shown once at the end.
    void echo_text(std::string_view bytes);

    /// The end of a line input: the finished text goes once to the redirected stream and, with
    /// the printer echo on, to the printer; then a line end on the screen (when `on_screen`), on
    /// the stream and on the printer.
    void end_input_line(std::string_view text, bool on_screen, CallSite site = {});

    /// Presents the display: the changes made through `state()` (cursor moves, cursor visibility
    /// and shape), and every cell again when the terminal asked for a redraw (after a resize or
    /// when it was given back).
    void show();
    /// The last present at the program's end: `show`, then the display finished (a cursor below
    /// the terminal's last rows leaves the terminal's cursor on a fresh line below them).
    void finish();

    ConsoleState& state() { return state_; }
    const ConsoleState& state() const { return state_; }
    const host::VideoMemory& memory() const { return memory_; }
    bool redirected() const { return stream_.has_value(); }

    /// Called by the beep before it rings: returns once the note player has stopped.
    void set_silence_wait(std::function<void()> wait) { wait_for_silence_ = std::move(wait); }

private:
    /// Starts an operation that changes the screen: the scroll deferred from the start.
    void begin_screen_change();
    /// Ends every operation: the gathered stream bytes go out, a screen change is presented.
    void end_operation();
    void present();
    host::CursorView cursor_view() const;

    enum class FitRule { apply, skip };
    void write_to_screen(std::string_view text, LineEnd line_end, FitRule fit, CallSite site);
    void write_to_stream(std::string_view text, LineEnd line_end, FitRule fit, CallSite site);
    /// One byte of text output on the screen: a glyph, or the action of a control byte.
    void output_byte(std::uint8_t byte, CallSite site);
    /// Stores a glyph at the cursor, resolving a pending wrap first.
    void put_glyph(std::uint8_t byte);
    void line_advance();
    void line_end(CallSite site);
    void tab();
    void blank_screen();
    void draw_key_labels();
    /// Waits for the note player, then rings the bell or puts the bell byte into the stream.
    void sound_bell();
    /// Sends the echo of text output to the printer; a failed send raises "Device I/O error" (57).
    void echo_to_printer(std::string_view bytes, CallSite site);

    host::Display& display_;
    host::Printer& printer_;
    std::optional<RedirectedStream> stream_;
    host::VideoMemory memory_;
    ConsoleState state_;
    bool scroll_before_first_operation_ = false;
    /// Set while the current operation has changed cells or the cursor.
    bool screen_changed_ = false;
    std::function<void()> wait_for_silence_;
};

}  // namespace zentu::console
