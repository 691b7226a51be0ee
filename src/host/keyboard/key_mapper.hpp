#pragma once
/// Terminal tokens to PC keys and query replies: the key layer above the tokenizer. It holds the
/// terminal's erase byte and whether a cursor report is awaited, and nothing of bytes.

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/keyboard/key_event.hpp"
#include "host/keyboard/key_tokenizer.hpp"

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

}  // namespace zentu::host
