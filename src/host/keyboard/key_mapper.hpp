#pragma once
/// Terminal tokens to PC keys and query replies (the key mapper), and the key decoder that puts the
/// tokenizer (key_tokenizer) in front of it: terminal input bytes to PC keys. The mapper holds the
/// terminal's erase byte and whether a cursor report is awaited, and nothing of bytes. The forms
/// understood: the legacy xterm, VT220, rxvt and Linux console forms, the xterm modifier
/// parameters, modifyOtherKeys, ESC-prefixed Alt, and the kitty keyboard protocol; the terminal's
/// replies to queries that arrive among the keys come out as events of their own.
///
/// The decoder never blocks and has no clock: the caller reads, feeds, takes events, and when
/// `wants_more()` says the bytes held may be the start of a longer sequence (a lone ESC above
/// all), waits up to `escape_time_limit_ms` for more bytes before it calls `next(true)`:
///
///     decoder.feed(bytes_read);
///     while (auto event = decoder.next()) handle(*event);
///     if (decoder.wants_more() && !input_readable_within(escape_time_limit_ms))
///         while (auto event = decoder.next(true)) handle(*event);
///
/// Choices where terminals disagree:
/// - Backspace: the byte equal to termios VERASE is Backspace (8, 0x0E); the other of 0x08 and
///   0x7F is Ctrl-Backspace (127, 0x0E), the byte most terminals send for it. Ctrl-H is therefore
///   only told apart under the kitty protocol or modifyOtherKeys; where the terminal reports
///   modifyOtherKeys 2 (CSI > 4;2 m), a byte 8 that is not VERASE is Ctrl-Backspace.
/// - `CSI 23~` and `CSI 24~` are F11 and F12, although the Linux console and rxvt send them for
///   Shift-F1 and Shift-F2 (`CSI 25~` to `CSI 34~` are Shift-F3 to Shift-F10 there).
/// - `ESC TAB` is Shift-Tab (the Linux console's keymaps), not Alt-Tab.
/// - `ESC ESC` is Alt-Esc; `ESC` before a whole sequence (`ESC ESC [ A`) adds Alt to its key.
/// - `CSI P` is F1 (kitty, libvterm), not the Linux console's Pause.
/// - `CSI row;col R` is a cursor report, except that `CSI 1;m R` with m from 2 to 8 is F3 with
///   modifiers (old xterm, libvterm) unless `expect_cursor_report()` announced a reply.
/// - Alt takes precedence over Ctrl and Ctrl over Shift, as in the PC keyboard's tables; other
///   modifiers (Super, Hyper, Meta) are ignored.
/// - A key string of the terminal's description (terminfo) is a key only where the built-in forms
///   give none: a description that names `CSI 4 h` for Ins makes it Ins, one that names `CSI P`
///   for Del leaves it F1. (st sends those two without keypad transmit, which the terminal
///   session turns on.)
/// - When no more bytes come within the time limit, a partial sequence resolves: ESC is Esc,
///   `ESC [` Alt-[, `ESC O` Alt-O, `ESC ESC` Alt-Esc; any longer partial sequence and a partial
///   UTF-8 character are thrown away.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/keyboard/key_tokenizer.hpp"
#include "host/keyboard/keyboard_input.hpp"

namespace zentu::host {

/// A key's string as the terminal's description (terminfo) gives it.
struct DescribedKey {
    std::string capability;  ///< one of `described_key_capabilities`
    std::string bytes;
};

/// The capabilities of the keys a description may name: kdch1, kich1, khome, kend, kpp, knp,
/// kcuu1, kcud1, kcub1, kcuf1, kf1 to kf12.
std::span<const std::string_view> described_key_capabilities();

class KeyMapper {
public:
    /// `erase_byte` is termios VERASE: 0x08 makes 0x08 Backspace and 0x7F Ctrl-Backspace; any
    /// other value counts as 0x7F, the usual one. `described` keys are known besides the
    /// built-in forms, which keep their meaning: a described string is a key only where no
    /// built-in form gives one, and only when it is one token (a sequence, a byte or a
    /// character); it carries no modifiers.
    explicit KeyMapper(std::uint8_t erase_byte = 0x7F,
                       std::span<const DescribedKey> described = {});

    /// Appends the events `token` stands for: none, one, or several (the text of a kitty key).
    void map(const TerminalToken& token, std::deque<KeyEvent>& events);
    /// The next `CSI r;c R` is a cursor report even where it could be F3 with modifiers; the
    /// announcement ends with that report or with a DA1 reply.
    void expect_cursor_report() { expecting_cursor_report_ = true; }
    /// The terminal's modifyOtherKeys level, as its reply to CSI ? 4 m reports it; a reply among
    /// the tokens sets it too. At level 2 Ctrl-H comes as CSI 27;5;104~, so the byte 8 that is
    /// not the erase byte is Ctrl-Backspace.
    void set_modify_other_keys(int level) { modify_other_keys_ = level; }

private:
    struct DescribedForm {
        TerminalToken token;
        PcKey key;
    };

    std::uint8_t erase_byte_;
    std::vector<DescribedForm> described_;
    bool expecting_cursor_report_ = false;
    int modify_other_keys_ = 0;
};

/// How long the caller waits for the rest of a sequence before a lone ESC counts as Esc.
inline constexpr int escape_time_limit_ms = 40;

/// The kitty keyboard flags to push (`CSI > 27 u`): disambiguate (1), event types (2) so that
/// releases are told and dropped, all keys as escape codes (8) so that Shift, Ctrl and Alt
/// going down are reported, and the typed text as code points (16).
inline constexpr int kitty_keyboard_flags = 27;

/// The two stages behind one "feed bytes, take keys" class: bytes to tokens, tokens to events.
class KeyDecoder {
public:
    /// `erase_byte` (termios VERASE) and `described` (the key strings of the terminal's
    /// description) as the mapper takes them.
    explicit KeyDecoder(std::uint8_t erase_byte = 0x7F,
                        std::span<const DescribedKey> described = {});

    /// Adds bytes read from the terminal.
    void feed(std::string_view bytes);
    /// The next event whose bytes are complete; with `timed_out` (no byte came within the time
    /// limit) a partial sequence at the end resolves as well. Empty when nothing is complete.
    std::optional<KeyEvent> next(bool timed_out = false);
    /// After `next()` came back empty: the bytes held may be the start of a longer sequence, so
    /// the caller should wait up to `escape_time_limit_ms` for more and then call `next(true)`.
    bool wants_more() const;
    /// The mapper's announcement of a cursor report (`KeyMapper::expect_cursor_report`).
    void expect_cursor_report() { mapper_.expect_cursor_report(); }
    /// The terminal's modifyOtherKeys level as found by a query (`KeyMapper`).
    void set_modify_other_keys(int level) { mapper_.set_modify_other_keys(level); }
    /// Forgets all bytes held and events not taken.
    void clear();

private:
    TerminalTokenizer tokenizer_;
    KeyMapper mapper_;
    std::deque<KeyEvent> ready_;
};

}  // namespace zentu::host
