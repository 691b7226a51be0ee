#pragma once
/// Terminal tokens to PC keys and query replies: the key layer above the tokenizer. It holds the
/// terminal's erase byte and whether a cursor report is awaited, and nothing of bytes.

#include <cstdint>
#include <deque>

#include "host/key_event.hpp"
#include "host/key_tokenizer.hpp"

namespace zentu::host {

class KeyMapper {
public:
    /// `erase_byte` is termios VERASE: 0x08 makes 0x08 Backspace and 0x7F Ctrl-Backspace; any
    /// other value counts as 0x7F, the usual one.
    explicit KeyMapper(std::uint8_t erase_byte = 0x7F);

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
    std::uint8_t erase_byte_;
    bool expecting_cursor_report_ = false;
    int modify_other_keys_ = 0;
};

}  // namespace zentu::host
