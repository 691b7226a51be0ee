#pragma once
/// Terminal input bytes to tokens: single bytes, UTF-8 characters, ESC, and the control sequences
/// CSI and SS3 with their parameters, intermediate bytes and final byte. The tokenizer knows
/// nothing of keys; the key mapper and the terminal's reply reader give the tokens their meaning.
///
/// Unknown input is ignored, never fatal: invalid UTF-8, a sequence cut off by a byte that cannot
/// be in it, a parameter byte after an intermediate, and a sequence that has not ended after 128
/// bytes (whose rest is skipped) give no token. An ESC before a character, a byte, an ESC or a
/// whole sequence comes out as the `escaped` mark of the token after it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentu::host {

/// The parameters of a CSI or SS3 sequence: fields split by ';', sub-parameters by ':'.
struct ControlParameters {
    static constexpr std::size_t max_fields = 4;
    static constexpr std::size_t max_subs = 8;
    std::array<std::array<std::int32_t, max_subs>, max_fields> values{};  ///< -1: empty
    std::array<std::size_t, max_fields> sub_counts{};
    std::size_t field_count = 1;
    char marker = 0;    ///< a private marker '<', '=', '>' or '?' before the parameters
    bool valid = true;  ///< false: a byte other than digits, ';' and ':', or too many fields

    /// The value, or `fallback` when the field or sub-parameter is missing or empty.
    std::int32_t get(std::size_t field, std::size_t sub, std::int32_t fallback) const {
        if (field >= field_count || sub >= sub_counts[field]) return fallback;
        const std::int32_t value = values[field][sub];
        return value < 0 ? fallback : value;
    }
    bool has(std::size_t field) const { return get(field, 0, -1) >= 0; }

    friend bool operator==(const ControlParameters&, const ControlParameters&) = default;
};

/// The parameter bytes of a sequence (without introducer and final byte) as fields; values are
/// clamped at 10 000 000, far above any key code or screen position.
ControlParameters parse_control_parameters(std::string_view text);

struct TerminalToken {
    enum class Kind : std::uint8_t {
        byte,            ///< a byte below 0x80 other than ESC, in `byte`
        character,       ///< a UTF-8 character from U+0080 up, in `code_point`
        escape,          ///< ESC that starts nothing, known once no more bytes come in time
        csi,             ///< ESC [ parameters intermediates final
        csi_introducer,  ///< ESC [ that starts no sequence (nothing or a foreign byte after it)
        ss3,             ///< ESC O parameters final
        ss3_introducer,  ///< ESC O that starts no sequence
        linux_function,  ///< ESC [ [ final: the Linux console's F1 to F5 (final 'A' to 'E')
    };
    Kind kind = Kind::byte;
    bool escaped = false;  ///< an ESC came right before it
    std::uint8_t byte = 0;
    char32_t code_point = 0;
    ControlParameters parameters;
    std::string intermediates;  ///< of a CSI: the bytes 0x20 to 0x2F before the final byte
    /// The final byte of a sequence. rxvt ends a key's number with '$' (Shift), which is an
    /// intermediate byte by ECMA-48: `CSI digits $` is a CSI whose final byte is '$'.
    char final_byte = 0;

    friend bool operator==(const TerminalToken&, const TerminalToken&) = default;
};

/// One step of the tokenizer at the front of some bytes.
struct TokenStep {
    bool incomplete = false;  ///< the bytes may be the start of a longer token: more are needed
    std::size_t length = 0;   ///< the bytes the step takes
    bool overlong = false;    ///< a sequence that has not ended: its remaining bytes are skipped
    std::optional<TerminalToken> token;  ///< none for input that is ignored
};

/// The token at the front of `bytes` (not empty). With `timed_out` (no more bytes will come in
/// time), a partial token at the end is resolved or thrown away instead of waiting.
TokenStep read_token(std::string_view bytes, bool timed_out);

/// `read_token` over a stream of reads: bytes held across reads, overlong sequences skipped.
class TerminalTokenizer {
public:
    /// Adds bytes read from the terminal.
    void feed(std::string_view bytes);
    /// The next complete token; with `timed_out` a partial one at the end resolves as well.
    std::optional<TerminalToken> next(bool timed_out = false);
    /// After `next()` came back empty: the bytes held may be the start of a longer token.
    bool wants_more() const;
    /// Forgets all bytes held.
    void clear();

private:
    std::string buffer_;
    std::size_t start_ = 0;
    bool skipping_sequence_ = false;
};

}  // namespace zentu::host
