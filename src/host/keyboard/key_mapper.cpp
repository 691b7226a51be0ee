// Terminal tokens to PC keys and to the terminal's query replies, and terminal input bytes
// decoded into them through the tokenizer.

#include "host/keyboard/key_mapper.hpp"

#include "host/keyboard/key_tables.hpp"
#include "host/screen/cp437.hpp"

namespace zentu::host {
namespace {

namespace kt = key_tables;

constexpr std::int32_t kitty_release = 3;
constexpr std::int32_t caps_lock_bit = 64;
/// xterm's key modifier resource of modifyOtherKeys, and the level that sends Ctrl-H as
/// CSI 27;5;104~ (level 1 keeps the byte 8 for it).
constexpr std::int32_t modify_other_keys_resource = 4;
constexpr int modify_all_other_keys = 2;

/// The modifier bits (Shift, Alt, Ctrl) of the parameter m = 1 + bits.
std::uint8_t modifier_bits(std::int32_t parameter) {
    return static_cast<std::uint8_t>((parameter > 1 ? parameter - 1 : 0) &
                                     (kt::shift | kt::alt | kt::ctrl));
}

bool caps_lock(std::int32_t parameter) {
    return parameter > 1 && ((parameter - 1) & caps_lock_bit) != 0;
}

/// The events of one token, appended to a queue.
class Mapping {
public:
    Mapping(std::deque<KeyEvent>& events, std::uint8_t erase_byte, bool& expecting_cursor_report,
            int& modify_other_keys)
        : events_(events),
          erase_byte_(erase_byte),
          expecting_cursor_report_(expecting_cursor_report),
          modify_other_keys_(modify_other_keys) {}

    void token(const TerminalToken& token) {
        // An ESC before a token adds Alt, except that ESC TAB is Shift-Tab.
        const std::uint8_t extra = token.escaped ? kt::alt : 0;
        switch (token.kind) {
            case TerminalToken::Kind::byte:
                if (token.escaped && token.byte == '\t') {
                    press({kt::PhysicalKey::tab, kt::shift}, 0);
                } else {
                    single_byte(token.byte, extra);
                }
                return;
            case TerminalToken::Kind::character:
                character(token.code_point, extra);
                return;
            case TerminalToken::Kind::escape:
                press({kt::PhysicalKey::esc, 0}, extra);
                return;
            case TerminalToken::Kind::csi:
                csi_final(token.parameters, !token.intermediates.empty(), token.final_byte, extra);
                return;
            case TerminalToken::Kind::csi_introducer:
                press({kt::PhysicalKey::left_bracket, kt::alt}, extra);
                return;
            case TerminalToken::Kind::ss3:
                ss3_final(token.parameters, token.final_byte, extra);
                return;
            case TerminalToken::Kind::ss3_introducer:
                press({kt::PhysicalKey::o, kt::shift | kt::alt}, extra);
                return;
            case TerminalToken::Kind::linux_function:
                linux_function_key(token.final_byte, extra);
                return;
        }
    }

private:
    /// A byte below 0x80 other than ESC. The byte 8 that is not the terminal's erase byte is
    /// Ctrl-H, the PC's other Backspace, unless modifyOtherKeys 2 sends Ctrl-H otherwise; a DEL
    /// that is not is Ctrl-Backspace.
    void single_byte(unsigned char byte, std::uint8_t extra) {
        if (byte == erase_byte_) {
            press({kt::PhysicalKey::backspace, 0}, extra);
        } else if (byte == 0x7F || (byte == 0x08 && modify_other_keys_ == modify_all_other_keys)) {
            press({kt::PhysicalKey::backspace, kt::ctrl}, extra);
        } else if (auto key = kt::ascii_press(byte)) {
            press(*key, extra);
        }
    }

    /// SS3 [1;m] <letter>: cursor keys, F1-F4 and the keypad in application mode.
    void ss3_final(const ControlParameters& parameters, char final_byte, std::uint8_t extra) {
        auto key = kt::ss3_final_press(final_byte);
        if (!parameters.valid || parameters.marker != 0 || !key) return;
        // Old terminals put the modifier parameter alone: SS3 5 P.
        std::int32_t modifiers =
            parameters.field_count >= 2 ? parameters.get(1, 0, 1) : parameters.get(0, 0, 1);
        press({key->key, static_cast<std::uint8_t>(key->modifiers | modifier_bits(modifiers))},
              extra);
    }

    /// ESC [ [ A to ESC [ [ E: F1 to F5 on the Linux console.
    void linux_function_key(char final_byte, std::uint8_t extra) {
        if (final_byte < 'A' || final_byte > 'E') return;
        auto key = static_cast<kt::PhysicalKey>(static_cast<int>(kt::PhysicalKey::f1) +
                                                (final_byte - 'A'));
        press({key, 0}, extra);
    }

    void csi_final(const ControlParameters& parameters, bool intermediate, char final_byte,
                   std::uint8_t extra) {
        // The device attributes reply ends the replies however many attributes the terminal
        // lists (xterm lists a dozen).
        if (parameters.marker == '?' && final_byte == 'c' && !intermediate) {
            reply(parameters, final_byte);
            return;
        }
        if (!parameters.valid || intermediate) return;
        if (final_byte == '$') {
            tilde_key(parameters, kt::shift, extra);
            return;
        }
        if (parameters.marker == '?') {
            reply(parameters, final_byte);
            return;
        }
        if (parameters.marker == '>' && final_byte == 'm') {
            modify_keys_reply(parameters);
            return;
        }
        if (parameters.marker != 0) return;
        switch (final_byte) {
            case 'u':
                csi_u(parameters, extra);
                return;
            case '~':
                if (parameters.get(0, 0, -1) == 27 && parameters.field_count >= 3) {
                    // xterm modifyOtherKeys: CSI 27 ; m ; code ~
                    std::int32_t modifiers = parameters.get(1, 0, 1);
                    text_key(parameters.get(2, 0, -1), -1, modifier_bits(modifiers), false, extra);
                } else {
                    tilde_key(parameters, 0, extra);
                }
                return;
            case '^':
            case '@':
                if (parameters.field_count == 1 && parameters.sub_counts[0] == 1) {
                    std::uint8_t implied = final_byte == '^' ? kt::ctrl : kt::ctrl | kt::shift;
                    tilde_key(parameters, implied, extra);
                }
                return;
            case 'R':
                if (is_cursor_report(parameters)) {
                    cursor_report(parameters);
                    return;
                }
                break;
            default:
                break;
        }
        letter_key(parameters, final_byte, extra);
    }

    /// Replies with the '?' marker: DECXCPR, DA1, the kitty flags.
    void reply(const ControlParameters& parameters, char final_byte) {
        if (final_byte == 'R' && parameters.field_count >= 2) {
            cursor_report(parameters);
        } else if (final_byte == 'c') {
            expecting_cursor_report_ = false;
            events_.push_back({KeyEvent::Kind::device_attributes, {}, {}, 0});
        } else if (final_byte == 'u') {
            events_.push_back({KeyEvent::Kind::kitty_flags, {}, {}, parameters.get(0, 0, 0)});
        }
    }

    /// CSI > resource ; value m: xterm's key modifier options as its query reports them; an
    /// empty value is the resource's initial level, 0.
    void modify_keys_reply(const ControlParameters& parameters) {
        if (parameters.get(0, 0, -1) != modify_other_keys_resource) return;
        modify_other_keys_ = parameters.get(1, 0, 0);
        events_.push_back({KeyEvent::Kind::modify_other_keys, {}, {}, modify_other_keys_});
    }

    bool is_cursor_report(const ControlParameters& parameters) const {
        if (parameters.field_count != 2 || !parameters.has(0) || !parameters.has(1)) return false;
        if (parameters.sub_counts[0] != 1 || parameters.sub_counts[1] != 1) return false;
        std::int32_t row = parameters.get(0, 0, 0);
        std::int32_t column = parameters.get(1, 0, 0);
        bool could_be_f3 = row == 1 && column >= 2 && column <= 8;
        return expecting_cursor_report_ || !could_be_f3;
    }

    void cursor_report(const ControlParameters& parameters) {
        expecting_cursor_report_ = false;
        TerminalPosition position{parameters.get(0, 0, 1), parameters.get(1, 0, 1)};
        events_.push_back({KeyEvent::Kind::cursor_report, {}, position, 0});
    }

    /// CSI [1;m[:event]] <letter>: cursor keys, F1-F4, Shift-Tab, keypad centre.
    void letter_key(const ControlParameters& parameters, char final_byte, std::uint8_t extra) {
        auto key = kt::csi_final_press(final_byte);
        if (!key || parameters.field_count > 2) return;
        if (parameters.get(0, 0, 1) != 1) return;
        if (parameters.get(1, 1, 1) == kitty_release) return;
        std::int32_t modifiers = parameters.get(1, 0, 1);
        press({key->key, static_cast<std::uint8_t>(key->modifiers | modifier_bits(modifiers))},
              extra);
    }

    /// CSI n[;m[:event]] ~ and rxvt's CSI n $ / ^ / @.
    void tilde_key(const ControlParameters& parameters, std::uint8_t implied, std::uint8_t extra) {
        auto key = kt::tilde_press(parameters.get(0, 0, -1));
        if (!key || parameters.field_count > 2) return;
        if (parameters.get(1, 1, 1) == kitty_release) return;
        std::int32_t modifiers = parameters.get(1, 0, 1);
        auto bits = static_cast<std::uint8_t>(key->modifiers | implied | modifier_bits(modifiers));
        press({key->key, bits}, extra);
    }

    /// CSI code[:shifted[:base]] ; mods[:event] ; text u: kitty, and the fixterms form
    /// CSI code;m u of libvterm and tmux.
    void csi_u(const ControlParameters& parameters, std::uint8_t extra) {
        std::int32_t code = parameters.get(0, 0, -1);
        if (code < 0) return;
        if (parameters.get(1, 1, 1) == kitty_release) return;
        std::int32_t modifier_parameter = parameters.get(1, 0, 1);
        std::uint8_t modifiers = modifier_bits(modifier_parameter);
        if (auto key = kt::kitty_functional_press(code)) {
            press({key->key, static_cast<std::uint8_t>(key->modifiers | modifiers)}, extra);
            return;
        }
        bool command = (modifiers & (kt::ctrl | kt::alt)) != 0;
        if (parameters.field_count >= 3 && parameters.has(2) && !command) {
            for (std::size_t sub = 0; sub < parameters.sub_counts[2]; ++sub) {
                std::int32_t text = parameters.get(2, sub, -1);
                if (text >= 0) character(static_cast<char32_t>(text), extra);
            }
            return;
        }
        text_key(code, parameters.get(0, 1, -1), modifiers, caps_lock(modifier_parameter), extra);
    }

    /// A character key named by its code point, with modifiers and no text: the PC key that
    /// types it on a US keyboard takes the modifiers.
    void text_key(std::int32_t code, std::int32_t shifted, std::uint8_t modifiers, bool caps,
                  std::uint8_t extra) {
        if (code < 0 || code > 0x10FFFF) return;
        bool command = (modifiers & (kt::ctrl | kt::alt)) != 0;
        if (!command && (modifiers & kt::shift) != 0 && shifted >= 0 && shifted <= 0x10FFFF) {
            code = shifted;
        }
        if (code >= 0x80) {
            if (command) {
                bare_press();
            } else {
                character(static_cast<char32_t>(code), extra);
            }
            return;
        }
        auto key = kt::ascii_press(static_cast<char32_t>(code));
        if (!key) return;
        auto bits = static_cast<std::uint8_t>(key->modifiers | modifiers);
        if (caps && !command && kt::is_letter(key->key)) bits ^= kt::shift;
        press({key->key, bits}, extra);
    }

    /// A typed character: ASCII through the US layout, the rest through code page 437.
    void character(char32_t code_point, std::uint8_t extra) {
        if (code_point < 0x80) {
            if (code_point >= 0x20 && code_point != 0x7F) {
                if (auto key = kt::ascii_press(code_point)) press(*key, extra);
            }
            return;
        }
        auto byte =
            (extra & (kt::ctrl | kt::alt)) == 0 ? cp437_from_code_point(code_point) : std::nullopt;
        if (!byte) {
            bare_press();
            return;
        }
        events_.push_back({KeyEvent::Kind::key, PcKey{*byte, 0}, {}, 0});
    }

    void press(kt::Press key, std::uint8_t extra) {
        key.modifiers = static_cast<std::uint8_t>(key.modifiers | extra);
        auto word = kt::bios_word(key);
        if (!word) {
            bare_press();
            return;
        }
        PcKey pc_key{static_cast<std::uint8_t>(*word & 0xFF),
                     static_cast<std::uint8_t>(*word >> 8)};
        events_.push_back({KeyEvent::Kind::key, pc_key, {}, 0});
    }

    void bare_press() { events_.push_back({KeyEvent::Kind::bare_press, {}, {}, 0}); }

    std::deque<KeyEvent>& events_;
    std::uint8_t erase_byte_;
    bool& expecting_cursor_report_;
    int& modify_other_keys_;
};

}  // namespace

std::span<const std::string_view> described_key_capabilities() {
    return kt::key_capabilities();
}

KeyMapper::KeyMapper(std::uint8_t erase_byte, std::span<const DescribedKey> described)
    : erase_byte_(erase_byte == 0x08 ? std::uint8_t{0x08} : std::uint8_t{0x7F}) {
    for (const DescribedKey& key : described) {
        const auto press = kt::capability_press(key.capability);
        if (!press || key.bytes.empty()) continue;
        const TokenStep step = read_token(key.bytes, true);
        if (step.length != key.bytes.size() || !step.token) continue;
        const auto word = kt::bios_word(*press);
        if (!word) continue;
        described_.push_back({*step.token, PcKey{static_cast<std::uint8_t>(*word & 0xFF),
                                                 static_cast<std::uint8_t>(*word >> 8)}});
    }
}

void KeyMapper::map(const TerminalToken& token, std::deque<KeyEvent>& events) {
    const std::size_t before = events.size();
    Mapping(events, erase_byte_, expecting_cursor_report_, modify_other_keys_).token(token);
    if (events.size() != before) return;
    for (const DescribedForm& form : described_) {
        if (form.token == token) {
            events.push_back({KeyEvent::Kind::key, form.key, {}, 0});
            return;
        }
    }
}

KeyDecoder::KeyDecoder(std::uint8_t erase_byte, std::span<const DescribedKey> described)
    : mapper_(erase_byte, described) {}

void KeyDecoder::feed(std::string_view bytes) {
    tokenizer_.feed(bytes);
}

std::optional<KeyEvent> KeyDecoder::next(bool timed_out) {
    while (ready_.empty()) {
        const auto token = tokenizer_.next(timed_out);
        if (!token) break;
        mapper_.map(*token, ready_);
    }
    if (ready_.empty()) return std::nullopt;
    KeyEvent event = ready_.front();
    ready_.pop_front();
    return event;
}

bool KeyDecoder::wants_more() const {
    return tokenizer_.wants_more();
}

void KeyDecoder::clear() {
    tokenizer_.clear();
    ready_.clear();
}

}  // namespace zentu::host
