// Terminal input bytes decoded into PC keys.

#include "host/key_decoder.hpp"

#include <array>

#include "host/cp437.hpp"
#include "host/key_tables.hpp"

namespace zentu::host {
namespace {

namespace kt = key_tables;

constexpr char esc = '\x1b';
/// A sequence that has not ended after this many bytes is garbage: the rest of it is skipped.
constexpr std::size_t max_sequence_bytes = 128;
/// Parameter values are clamped here, far above any key code or screen position.
constexpr std::int32_t max_parameter = 10'000'000;
// The event type is the second sub-parameter of the modifier field. A release gives no event; a
// missing type counts as 1, a press.
constexpr std::int32_t kitty_release = 3;
constexpr std::int32_t caps_lock_bit = 64;

// Digits, ':' and ';', and the markers '<' to '?'.
bool is_parameter_byte(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
bool is_intermediate_byte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
bool is_final_byte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

/// The parameters of a CSI or SS3 sequence: fields split by ';', sub-parameters by ':'.
struct Parameters {
    // The fourth ';' of a sequence, or the eighth ':' of a field, makes the whole sequence
    // invalid.
    static constexpr std::size_t max_fields = 4;
    static constexpr std::size_t max_subs = 8;
    std::array<std::array<std::int32_t, max_subs>, max_fields> values{};
    std::array<std::size_t, max_fields> sub_counts{};
    std::size_t field_count = 1;
    char marker = 0;  ///< a private marker '<', '=', '>' or '?' before the parameters
    bool valid = true;

    /// The value, or `fallback` when the field or sub-parameter is missing or empty.
    std::int32_t get(std::size_t field, std::size_t sub, std::int32_t fallback) const {
        if (field >= field_count || sub >= sub_counts[field]) return fallback;
        std::int32_t value = values[field][sub];
        return value < 0 ? fallback : value;
    }
    bool has(std::size_t field) const { return get(field, 0, -1) >= 0; }
};

// "1;5:3" gives two fields, {1} and {5, 3}. An empty text gives one field holding -1, the mark of
// an empty value, so that get() falls back to the caller's default. A marker counts at the front
// alone; further on it makes the parameters invalid.
Parameters parse_parameters(std::string_view text) {
    Parameters parameters;
    for (auto& field : parameters.values) field.fill(-1);
    parameters.sub_counts[0] = 1;
    if (!text.empty() && text.front() >= '<' && text.front() <= '?') {
        parameters.marker = text.front();
        text.remove_prefix(1);
    }
    std::size_t field = 0;
    std::size_t sub = 0;
    for (char byte : text) {
        if (byte >= '0' && byte <= '9') {
            std::int32_t& value = parameters.values[field][sub];
            // The first digit turns the empty mark -1 into 0. Digits are taken while the value is
            // below the limit, so the largest result is 9,999,999 * 10 + 9 = 99,999,999, which
            // fits 32 bits however long the number is.
            value = value < 0 ? 0 : value;
            if (value < max_parameter) value = value * 10 + (byte - '0');
        } else if (byte == ';') {
            if (++field == Parameters::max_fields) return parameters.valid = false, parameters;
            sub = 0;
            parameters.sub_counts[field] = 1;
            parameters.field_count = field + 1;
        } else if (byte == ':') {
            if (++sub == Parameters::max_subs) return parameters.valid = false, parameters;
            parameters.sub_counts[field] = sub + 1;
        } else {
            parameters.valid = false;
        }
    }
    return parameters;
}

/// The modifier bits (Shift, Alt, Ctrl) of the parameter m = 1 + bits.
std::uint8_t modifier_bits(std::int32_t parameter) {
    // m = 5 gives bits 4. Without the test a parameter of 0 would become -1, which has every
    // modifier bit set.
    return static_cast<std::uint8_t>((parameter > 1 ? parameter - 1 : 0) &
                                     (kt::shift | kt::alt | kt::ctrl));
}

// m = 65 is Caps Lock alone (64), m = 66 is Caps Lock with Shift (64 + 1).
bool caps_lock(std::int32_t parameter) {
    return parameter > 1 && ((parameter - 1) & caps_lock_bit) != 0;
}

struct Utf8 {
    enum class Status { complete, incomplete, invalid } status;
    std::size_t length;  ///< bytes of the character, or the invalid bytes to drop (at least 1)
    char32_t code_point;
};

// Needs at least one byte, and takes ASCII for invalid, so callers sort that out first. E2 82 AC
// goes from 0x2 to 0x82 to 0x20AC. The narrowed range of the second byte keeps out overlong forms,
// surrogates and values past the last code point.
Utf8 decode_utf8(std::string_view bytes) {
    auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t continuation_count = 0;
    char32_t code_point = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation_count = 1;
        code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation_count = 2;
        code_point = lead & 0x0Fu;
        if (lead == 0xE0) second_low = 0xA0;   // overlong
        if (lead == 0xED) second_high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation_count = 3;
        code_point = lead & 0x07u;
        if (lead == 0xF0) second_low = 0x90;   // overlong
        if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
    } else {
        return {Utf8::Status::invalid, 1, 0};
    }
    for (std::size_t index = 1; index <= continuation_count; ++index) {
        if (index >= bytes.size()) return {Utf8::Status::incomplete, 0, 0};
        auto byte = static_cast<unsigned char>(bytes[index]);
        unsigned char low = index == 1 ? second_low : 0x80;
        unsigned char high = index == 1 ? second_high : 0xBF;
        // The offending byte is not counted, since it may start a key itself: of E2 41 the E2 is
        // dropped and 'A' is decoded next.
        if (byte < low || byte > high) return {Utf8::Status::invalid, index, 0};
        code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    return {Utf8::Status::complete, continuation_count + 1, code_point};
}

/// How many bytes one decoding step used; `incomplete` means it needs more bytes.
struct Step {
    bool incomplete = false;
    // At least 1 in a finished step, or KeyDecoder::next() would go round for ever on the same
    // byte.
    std::size_t length = 0;
    bool overlong = false;  ///< the sequence did not end: skip its remaining bytes
};

constexpr Step need_more{true, 0, false};

/// One decoding step at the front of the bytes held, with what it appends to the events.
class Parser {
public:
    // The queue and the cursor report flag are the decoder's own, held by reference: a parser
    // lives for one step, but what it does to them lasts.
    Parser(std::deque<KeyEvent>& events, std::uint8_t erase_byte, bool& expecting_cursor_report,
           bool timed_out)
        : events_(events),
          erase_byte_(erase_byte),
          expecting_cursor_report_(expecting_cursor_report),
          timed_out_(timed_out) {}

    Step any(std::string_view bytes) {
        auto byte = static_cast<unsigned char>(bytes[0]);
        if (byte == esc) return escape(bytes, 0);
        if (byte < 0x80) {
            single_byte(byte, 0);
            return {false, 1};
        }
        return utf8_character(bytes, 0);
    }

private:
    /// ESC and what follows it; `extra` are modifiers an outer ESC added.
    Step escape(std::string_view bytes, std::uint8_t extra) {
        // A lone ESC is either the Esc key or the start of a sequence still arriving; the time-out
        // decides.
        if (bytes.size() == 1) {
            if (!timed_out_) return need_more;
            press({kt::PhysicalKey::esc, 0}, extra);
            return {false, 1};
        }
        auto second = static_cast<unsigned char>(bytes[1]);
        if (second == '[') return csi(bytes, extra);
        if (second == 'O') return ss3(bytes, extra);
        if (second == esc) {
            // A '[' or 'O' may still follow and make this a sequence with Alt, so two ESCs alone
            // have to wait.
            if (bytes.size() == 2 && !timed_out_) return need_more;
            if (bytes.size() > 2 && (bytes[2] == '[' || bytes[2] == 'O') && extra == 0) {
                // ESC ESC [ A is cursor up with Alt: the inner sequence is decoded from the second
                // ESC with Alt added, uses 3 bytes, and the outer ESC makes it 4. When the inner
                // one is incomplete nothing is used, so the outer ESC is still there on the next
                // try.
                Step inner = escape(bytes.substr(1), kt::alt);
                if (inner.incomplete) return inner;
                return {false, inner.length + 1, inner.overlong};
            }
            press({kt::PhysicalKey::esc, 0}, extra | kt::alt);
            return {false, 2};
        }
        // Must come before the ASCII case below, which would make it Alt-Tab.
        if (second == '\t') {
            press({kt::PhysicalKey::tab, kt::shift}, extra);
            return {false, 2};
        }
        if (second < 0x80) {
            single_byte(second, extra | kt::alt);
            return {false, 2};
        }
        // A valid character here ends as a bare press, because character() looks up no code page
        // byte while Alt is in the modifiers.
        Step character = utf8_character(bytes.substr(1), extra | kt::alt);
        if (character.incomplete) return character;
        return {false, character.length + 1};
    }

    /// A byte below 0x80 other than ESC. The byte 8 that is not the terminal's erase byte is
    /// Ctrl-H, the PC's other Backspace; a DEL that is not is Ctrl-Backspace.
    void single_byte(unsigned char byte, std::uint8_t extra) {
        // Tested first because the erase byte may itself be 0x7F, which would otherwise be taken
        // for Ctrl-Backspace.
        if (byte == erase_byte_) {
            press({kt::PhysicalKey::backspace, 0}, extra);
        } else if (byte == 0x7F) {
            press({kt::PhysicalKey::backspace, kt::ctrl}, extra);
        } else if (auto key = kt::ascii_press(byte)) {
            press(*key, extra);
        }
    }

    /// A UTF-8 character; invalid bytes are dropped up to the first that may start a key.
    Step utf8_character(std::string_view bytes, std::uint8_t extra) {
        Utf8 decoded = decode_utf8(bytes);
        switch (decoded.status) {
            case Utf8::Status::incomplete:
                if (!timed_out_) return need_more;
                // The bytes held are all the valid beginning of one character, so they can be
                // dropped together.
                return {false, bytes.size()};
            case Utf8::Status::invalid:
                return {false, decoded.length};
            case Utf8::Status::complete:
                break;
        }
        character(decoded.code_point, extra);
        return {false, decoded.length};
    }

    // Looks for the final byte that ends the sequence and hands what lies before it to
    // csi_final(). In ESC [ 1 ; 5 A the final byte is at index 5, the parameters are "1;5" and 6
    // bytes are used. Each call scans again from the ESC, as nothing is kept between steps but the
    // bytes themselves.
    Step csi(std::string_view bytes, std::uint8_t extra) {
        if (bytes.size() == 2) {
            if (!timed_out_) return need_more;
            press({kt::PhysicalKey::left_bracket, 0}, extra | kt::alt);
            return {false, 2};
        }
        if (bytes[2] == '[') return linux_function_key(bytes, extra);
        bool intermediate = false;
        bool misplaced_parameter = false;
        for (std::size_t index = 2; index < bytes.size(); ++index) {
            // What was scanned is dropped here; next() then skips the rest, which may not have
            // arrived yet.
            if (index >= max_sequence_bytes) return {false, index, true};
            auto byte = static_cast<unsigned char>(bytes[index]);
            // '$' is also an intermediate byte, so this test comes before that one; otherwise CSI
            // 3 $ would wait for a final byte and swallow the next key. CSI ? 1 $ y is no such
            // key, as "?1" is not a plain number, and runs on to its 'y'.
            if (byte == '$' && !intermediate && is_rxvt_number(bytes.substr(2, index - 2))) {
                tilde_key(parse_parameters(bytes.substr(2, index - 2)), kt::shift, extra);
                return {false, index + 1};
            }
            if (is_parameter_byte(byte)) {
                misplaced_parameter = misplaced_parameter || intermediate;
            } else if (is_intermediate_byte(byte)) {
                intermediate = true;
            } else if (is_final_byte(byte)) {
                // A parameter byte after an intermediate one is malformed: the sequence is still
                // used up to its final byte, so that its tail is not read as typed keys, but gives
                // no event.
                if (!misplaced_parameter) {
                    csi_final(parse_parameters(bytes.substr(2, index - 2)), intermediate,
                              static_cast<char>(byte), extra);
                }
                return {false, index + 1};
            } else {
                return aborted(index, {kt::PhysicalKey::left_bracket, kt::alt}, extra);
            }
        }
        return unfinished(bytes);
    }

    Step ss3(std::string_view bytes, std::uint8_t extra) {
        // An 'O' after ESC with nothing behind it is Alt with a capital O, hence the Shift.
        const kt::Press alt_o{kt::PhysicalKey::o, kt::shift | kt::alt};
        if (bytes.size() == 2) {
            if (!timed_out_) return need_more;
            press(alt_o, extra);
            return {false, 2};
        }
        for (std::size_t index = 2; index < bytes.size(); ++index) {
            if (index >= max_sequence_bytes) return {false, index, true};
            auto byte = static_cast<unsigned char>(bytes[index]);
            if (is_parameter_byte(byte)) continue;
            if (!is_final_byte(byte)) return aborted(index, alt_o, extra);
            Parameters parameters = parse_parameters(bytes.substr(2, index - 2));
            auto key = kt::ss3_final_press(static_cast<char>(byte));
            // A sequence with bad parameters, a marker or an unknown final byte is used up without
            // an event.
            if (parameters.valid && parameters.marker == 0 && key) {
                // Old terminals put the modifier parameter alone: SS3 5 P.
                std::int32_t modifiers =
                    parameters.field_count >= 2 ? parameters.get(1, 0, 1) : parameters.get(0, 0, 1);
                // SS3 1;5 P takes the 5 from the second field and SS3 5 P from the first; either
                // way bits 4 join the key's own modifiers.
                press({key->key,
                       static_cast<std::uint8_t>(key->modifiers | modifier_bits(modifiers))},
                      extra);
            }
            return {false, index + 1};
        }
        return unfinished(bytes);
    }

    /// ESC [ [ A to ESC [ [ E, F1 to F5 on the Linux console, whose '[' is a final byte.
    Step linux_function_key(std::string_view bytes, std::uint8_t extra) {
        // Held alone past the time-out, the three bytes are dropped without a key.
        if (bytes.size() == 3) return timed_out_ ? Step{false, 3} : need_more;
        auto byte = static_cast<unsigned char>(bytes[3]);
        if (!is_final_byte(byte)) return {false, 3};
        // The sum relies on f1 to f5 being consecutive in PhysicalKey: 'C' - 'A' is 2, and f1 + 2
        // is F3. Other final bytes are used up without an event.
        if (byte >= 'A' && byte <= 'E') {
            auto key =
                static_cast<kt::PhysicalKey>(static_cast<int>(kt::PhysicalKey::f1) + (byte - 'A'));
            press({key, 0}, extra);
        }
        return {false, 4};
    }

    /// A byte that cannot be in a sequence ends it there, unthrown: right after the introducer
    /// the introducer was Alt with '[' or 'O'.
    Step aborted(std::size_t index, kt::Press introducer, std::uint8_t extra) {
        // ESC [ and then the byte 0x03 gives Alt-[ and leaves the 0x03 for the next step. Further
        // in, the broken sequence gives no event of its own.
        if (index == 2) press(introducer, extra);
        return {false, index};
    }

    Step unfinished(std::string_view bytes) const {
        if (!timed_out_) return need_more;
        return {false, bytes.size()};
    }

    /// rxvt ends a key's number with '$' (Shift), an intermediate byte by ECMA-48.
    static bool is_rxvt_number(std::string_view parameters) {
        if (parameters.empty()) return false;
        for (char byte : parameters) {
            if (byte < '0' || byte > '9') return false;
        }
        return true;
    }

    // Sorts a complete sequence by its final byte. Markers are dealt with first, because the same
    // letter means something else after '?': CSI ? ... u reports the kitty flags, while CSI ... u
    // is a key.
    void csi_final(const Parameters& parameters, bool intermediate, char final_byte,
                   std::uint8_t extra) {
        if (!parameters.valid || intermediate) return;
        if (parameters.marker == '?') {
            reply(parameters, final_byte);
            return;
        }
        if (parameters.marker != 0) return;
        switch (final_byte) {
            case 'u':
                csi_u(parameters, extra);
                return;
            case '~':
                // CSI 27;5;105~ is Ctrl with 'i' (code 105). With fewer than three fields, 27 is
                // an ordinary key number for tilde_key().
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
                // In this form the final byte itself carries the modifiers, so the number has to
                // stand alone.
                if (parameters.field_count == 1 && parameters.sub_counts[0] == 1) {
                    std::uint8_t implied = final_byte == '^' ? kt::ctrl : kt::ctrl | kt::shift;
                    tilde_key(parameters, implied, extra);
                }
                return;
            // 'R' ends both a cursor report and F3 with modifiers; what is not a report goes on to
            // letter_key().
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
    void reply(const Parameters& parameters, char final_byte) {
        if (final_byte == 'R' && parameters.field_count >= 2) {
            cursor_report(parameters);
        } else if (final_byte == 'c') {
            // Device attributes end the wait for a cursor report too, so that a later CSI 1;2R is
            // tried as a key again.
            expecting_cursor_report_ = false;
            events_.push_back({KeyEvent::Kind::device_attributes, {}, {}, 0});
        } else if (final_byte == 'u') {
            events_.push_back({KeyEvent::Kind::kitty_flags, {}, {}, parameters.get(0, 0, 0)});
        }
    }

    // CSI 1;5R may be row 1, column 5 or F3 with m = 5. Columns 2 to 8 are the values m takes for
    // Shift, Alt and Ctrl together (bits 1 to 7), so in row 1 they count as a report just while
    // one is expected. CSI 24;80R cannot be a key and is a report at any time. A sub-parameter, as
    // in 1;5:1, is an event type and so means a key.
    bool is_cursor_report(const Parameters& parameters) const {
        if (parameters.field_count != 2 || !parameters.has(0) || !parameters.has(1)) return false;
        if (parameters.sub_counts[0] != 1 || parameters.sub_counts[1] != 1) return false;
        std::int32_t row = parameters.get(0, 0, 0);
        std::int32_t column = parameters.get(1, 0, 0);
        bool could_be_f3 = row == 1 && column >= 2 && column <= 8;
        return expecting_cursor_report_ || !could_be_f3;
    }

    void cursor_report(const Parameters& parameters) {
        // One report settles the wait; the next doubtful 'R' is taken for F3.
        expecting_cursor_report_ = false;
        TerminalPosition position{parameters.get(0, 0, 1), parameters.get(1, 0, 1)};
        events_.push_back({KeyEvent::Kind::cursor_report, {}, position, 0});
    }

    /// CSI [1;m[:event]] <letter>: cursor keys, F1-F4, Shift-Tab, keypad centre.
    void letter_key(const Parameters& parameters, char final_byte, std::uint8_t extra) {
        auto key = kt::csi_final_press(final_byte);
        if (!key || parameters.field_count > 2) return;
        // Before a cursor letter the first field is a mere placeholder: missing or 1 will do, and
        // any other number is ignored.
        if (parameters.get(0, 0, 1) != 1) return;
        if (parameters.get(1, 1, 1) == kitty_release) return;
        std::int32_t modifiers = parameters.get(1, 0, 1);
        press({key->key, static_cast<std::uint8_t>(key->modifiers | modifier_bits(modifiers))},
              extra);
    }

    /// CSI n[;m[:event]] ~ and rxvt's CSI n $ / ^ / @.
    void tilde_key(const Parameters& parameters, std::uint8_t implied, std::uint8_t extra) {
        // The modifiers come from three places and are joined: the key's own, those implied by an
        // rxvt ending, and the parameter. CSI 3;5~ adds bits 4 to whatever key number 3 stands
        // for. An unknown number gives no event.
        auto key = kt::tilde_press(parameters.get(0, 0, -1));
        if (!key || parameters.field_count > 2) return;
        if (parameters.get(1, 1, 1) == kitty_release) return;
        std::int32_t modifiers = parameters.get(1, 0, 1);
        auto bits = static_cast<std::uint8_t>(key->modifiers | implied | modifier_bits(modifiers));
        press({key->key, bits}, extra);
    }

    /// CSI code[:shifted[:base]] ; mods[:event] ; text u: kitty, and the fixterms form
    /// CSI code;m u of libvterm and tmux.
    void csi_u(const Parameters& parameters, std::uint8_t extra) {
        // Tried in order: a functional key by its code, then the text the terminal sent along,
        // then the code as a character key. An event type other than release, such as a repeat,
        // counts as a press.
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
        // The text tells what was really typed, whatever the layout, and may hold several
        // characters, each with its own event. With Ctrl or Alt it is passed over, since the key
        // then matters and not the character.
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
        // Also turns away the -1 of a missing code, before the casts to char32_t below.
        if (code < 0 || code > 0x10FFFF) return;
        bool command = (modifiers & (kt::ctrl | kt::alt)) != 0;
        // With Shift alone the terminal's own shifted character wins over the US layout's. With
        // Ctrl or Alt the unshifted code stays, so that the key itself is found.
        if (!command && (modifiers & kt::shift) != 0 && shifted >= 0 && shifted <= 0x10FFFF) {
            code = shifted;
        }
        if (code >= 0x80) {
            // No US key types such a character, so there is none to give Ctrl or Alt to.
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
        // Caps Lock reverses Shift, and for letters alone: code 97 ('a') with m = 65 ends with
        // Shift set, with m = 66 the two cancel out.
        if (caps && !command && kt::is_letter(key->key)) bits ^= kt::shift;
        press({key->key, bits}, extra);
    }

    /// A typed character: ASCII through the US layout, the rest through code page 437.
    void character(char32_t code_point, std::uint8_t extra) {
        if (code_point < 0x80) {
            // Control codes sent as text give no event.
            if (code_point >= 0x20 && code_point != 0x7F) {
                if (auto key = kt::ascii_press(code_point)) press(*key, extra);
            }
            return;
        }
        auto byte =
            (extra & (kt::ctrl | kt::alt)) == 0 ? cp437_from_code_point(code_point) : std::nullopt;
        // Either the code page lacks the character, or Ctrl or Alt is held: what remains is that
        // something was pressed.
        if (!byte) {
            bare_press();
            return;
        }
        // No key is known to type this byte, so the second half, which press() fills from the high
        // byte of the BIOS word, is 0.
        events_.push_back({KeyEvent::Kind::key, PcKey{*byte, 0}, {}, 0});
    }

    // Key events other than code page characters all come through here. The BIOS word is split
    // into its low and high bytes: 0x1E61 becomes 0x61 ('a') and 0x1E. A combination without a
    // word is still reported, as a bare press.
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
    bool timed_out_;
};

}  // namespace

// Any value but 8 counts as DEL, so an unusual erase setting cannot turn a letter into Backspace.
KeyDecoder::KeyDecoder(std::uint8_t erase_byte)
    : erase_byte_(erase_byte == 0x08 ? std::uint8_t{0x08} : std::uint8_t{0x7F}) {}

// Bytes already decoded are removed here and not after each key, so the buffer is moved once per
// feed. What is left of an unfinished sequence stays in front of the new bytes.
void KeyDecoder::feed(std::string_view bytes) {
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

// Gives one event per call and decodes no further while any are queued, so callers go on until it
// returns nothing. One step may add no event (a dropped sequence) or several (the text of a CSI
// u). With `timed_out` the bytes held are taken as all there is, and doubtful beginnings are
// settled.
std::optional<KeyEvent> KeyDecoder::next(bool timed_out) {
    while (ready_.empty() && start_ < buffer_.size()) {
        std::string_view rest = std::string_view(buffer_).substr(start_);
        // The tail of an overlong sequence: parameter and intermediate bytes go, and so does the
        // final byte that ends it. Any other byte, such as ESC, ends the skipping too but is kept
        // as the start of the next key. If the bytes run out first, skipping goes on with the next
        // feed.
        if (skipping_sequence_) {
            std::size_t index = 0;
            while (index < rest.size() &&
                   (is_parameter_byte(static_cast<unsigned char>(rest[index])) ||
                    is_intermediate_byte(static_cast<unsigned char>(rest[index])))) {
                ++index;
            }
            if (index < rest.size()) {
                skipping_sequence_ = false;
                if (is_final_byte(static_cast<unsigned char>(rest[index]))) ++index;
            }
            start_ += index;
            continue;
        }
        Parser parser(ready_, erase_byte_, expecting_cursor_report_, timed_out);
        Step step = parser.any(rest);
        // Nothing is used up: the same bytes are decoded afresh once more have come or the
        // time-out has passed.
        if (step.incomplete) break;
        start_ += step.length;
        skipping_sequence_ = step.overlong;
    }
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
        // The sequence was cut off for good. Were the skipping to go on, digits typed next would
        // vanish as its parameters.
        if (timed_out) skipping_sequence_ = false;
    }
    if (ready_.empty()) return std::nullopt;
    KeyEvent event = ready_.front();
    ready_.pop_front();
    return event;
}

// Tells of bytes undecided or still to be skipped, for which a time-out matters. Events already
// queued do not count.
bool KeyDecoder::wants_more() const {
    return skipping_sequence_ || start_ < buffer_.size();
}

// Leaves expecting_cursor_report_ as it stands, so a report that arrives after the clearing is
// still known for one.
void KeyDecoder::clear() {
    buffer_.clear();
    start_ = 0;
    skipping_sequence_ = false;
    ready_.clear();
}

}  // namespace zentu::host
