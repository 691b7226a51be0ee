// Terminal input bytes to tokens: bytes, UTF-8 characters, ESC, CSI and SS3 sequences.

#include "host/keyboard/key_tokenizer.hpp"

namespace zentu::host {
namespace {

// Cuts terminal input into tokens from the front of the held bytes, each step reporting how many
// it uses up. TerminalTokenizer owns the buffer: feed appends to it, and next runs read_token on
// the unread rest until a step gives a token or asks for more. An incomplete step leaves no parse
// state behind, so a partial sequence is read again from its first byte when more has arrived. Any
// other step takes at least one byte, and with timed_out no step is incomplete, so the loop in
// next ends. Only the skipping of an overlong sequence is remembered besides the buffer.
constexpr char esc = '\x1b';
/// A sequence that has not ended after this many bytes is garbage: the rest of it is skipped.
constexpr std::size_t max_sequence_bytes = 128;
/// Parameter values are clamped here, far above any key code or screen position.
constexpr std::int32_t max_parameter = 10'000'000;

bool is_parameter_byte(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x3F;
}
bool is_intermediate_byte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
bool is_final_byte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

struct Utf8 {
    enum class Status { complete, incomplete, invalid } status;
    std::size_t length;  ///< bytes of the character, or the invalid bytes to drop (at least 1)
    char32_t code_point;
};

// Decodes the character at the front of bytes, which must not be empty. Only the second byte has a
// range that depends on the lead, and checking it there rules out overlong forms, surrogates and
// values above U+10FFFF without a test of the finished code point.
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
        // Continuation bytes, 0xC0, 0xC1 and 0xF5 upward cannot lead a character. The 8-bit CSI
        // 0x9B falls here too and is dropped as a single byte.
        return {Utf8::Status::invalid, 1, 0};
    }
    for (std::size_t index = 1; index <= continuation_count; ++index) {
        // Reached only when the bytes before the end all fit, so more input could still complete
        // the character.
        if (index >= bytes.size()) return {Utf8::Status::incomplete, 0, 0};
        auto byte = static_cast<unsigned char>(bytes[index]);
        unsigned char low = index == 1 ? second_low : 0x80;
        unsigned char high = index == 1 ? second_high : 0xBF;
        // The byte that does not fit is left out of the length, because it may start a token: E2
        // 82 41 drops two bytes and 'A' is read next.
        if (byte < low || byte > high) return {Utf8::Status::invalid, index, 0};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    return {Utf8::Status::complete, continuation_count + 1, code_point};
}

/// The bytes may be the start of a longer token.
TokenStep need_more() {
    // Length 0 keeps the bytes in the buffer for the next attempt.
    return {true, 0, false, std::nullopt};
}

TokenStep taken(std::size_t length, TerminalToken token) {
    return {false, length, false, std::move(token)};
}
TokenStep ignored(std::size_t length) {
    return {false, length, false, std::nullopt};
}
TerminalToken of_kind(TerminalToken::Kind kind) {
    TerminalToken token;
    token.kind = kind;
    return token;
}

/// rxvt ends a key's number with '$' (Shift), an intermediate byte by ECMA-48.
bool is_rxvt_number(std::string_view parameters) {
    if (parameters.empty()) return false;
    for (char byte : parameters) {
        if (byte < '0' || byte > '9') return false;
    }
    return true;
}

/// A sequence that the bytes held do not finish: wait for more, or throw it away.
TokenStep unfinished(std::string_view bytes, bool timed_out) {
    if (!timed_out) return need_more();
    // The callers get here only after scanning to the end of bytes, so no later token is thrown
    // away with the partial one.
    return ignored(bytes.size());
}

/// A byte that cannot be in a sequence ends it there, unthrown: right after the introducer the
/// introducer alone is the token.
TokenStep aborted(std::size_t index, TerminalToken::Kind introducer) {
    // Index 2 means nothing stood between introducer and foreign byte: ESC [ 0x03 gives
    // csi_introducer, then 0x03 as its own token. After ESC [ 1, the three bytes are dropped
    // instead.
    if (index == 2) return taken(2, of_kind(introducer));
    return ignored(index);
}

/// A UTF-8 character; invalid bytes are dropped up to the first that may start a token.
TokenStep utf8_character(std::string_view bytes, bool timed_out) {
    const Utf8 decoded = decode_utf8(bytes);
    switch (decoded.status) {
        case Utf8::Status::incomplete:
            return unfinished(bytes, timed_out);
        case Utf8::Status::invalid:
            return ignored(decoded.length);
        case Utf8::Status::complete:
            break;
    }
    TerminalToken token = of_kind(TerminalToken::Kind::character);
    token.code_point = decoded.code_point;
    return taken(decoded.length, std::move(token));
}

/// ESC [ [ A to ESC [ [ E, F1 to F5 on the Linux console, whose '[' is a final byte.
TokenStep linux_function(std::string_view bytes, bool timed_out) {
    if (bytes.size() == 3) return timed_out ? ignored(3) : need_more();
    const auto byte = static_cast<unsigned char>(bytes[3]);
    // The fourth byte stays unread and starts the next token.
    if (!is_final_byte(byte)) return ignored(3);
    TerminalToken token = of_kind(TerminalToken::Kind::linux_function);
    token.final_byte = static_cast<char>(byte);
    return taken(4, std::move(token));
}

TokenStep csi(std::string_view bytes, bool timed_out) {
    if (bytes.size() == 2) {
        if (!timed_out) return need_more();
        return taken(2, of_kind(TerminalToken::Kind::csi_introducer));
    }
    if (bytes[2] == '[') return linux_function(bytes, timed_out);
    // Zero stands for no intermediate byte yet, which is unambiguous because the scan starts at
    // index 2.
    std::size_t intermediates_from = 0;
    bool misplaced_parameter = false;
    for (std::size_t index = 2; index < bytes.size(); ++index) {
        // The flag makes next skip the rest, which would otherwise come out as typed characters. A
        // sequence of exactly 128 bytes still passes, its final byte being at index 127.
        if (index >= max_sequence_bytes) return {false, index, true, std::nullopt};
        const auto byte = static_cast<unsigned char>(bytes[index]);
        const bool intermediate = intermediates_from != 0;
        // Must come before the intermediate test, which also accepts '$'. CSI 23 $ ends here,
        // while CSI ? 25 ; 1 $ y goes on to its 'y' because '?' and ';' are not digits.
        if (byte == '$' && !intermediate && is_rxvt_number(bytes.substr(2, index - 2))) {
            TerminalToken token = of_kind(TerminalToken::Kind::csi);
            token.parameters = parse_control_parameters(bytes.substr(2, index - 2));
            token.final_byte = '$';
            return taken(index + 1, std::move(token));
        }
        if (is_parameter_byte(byte)) {
            // The scan goes on to the final byte so that the whole malformed sequence is dropped,
            // not just its start.
            misplaced_parameter = misplaced_parameter || intermediate;
        } else if (is_intermediate_byte(byte)) {
            if (!intermediate) intermediates_from = index;
        } else if (is_final_byte(byte)) {
            if (misplaced_parameter) return ignored(index + 1);
            // For CSI 2 SP q the parameters are "2", the intermediates a single space and the
            // final byte 'q'.
            const std::size_t parameters_end = intermediate ? intermediates_from : index;
            TerminalToken token = of_kind(TerminalToken::Kind::csi);
            token.parameters = parse_control_parameters(bytes.substr(2, parameters_end - 2));
            if (intermediate) {
                token.intermediates = bytes.substr(intermediates_from, index - intermediates_from);
            }
            token.final_byte = static_cast<char>(byte);
            return taken(index + 1, std::move(token));
        } else {
            return aborted(index, TerminalToken::Kind::csi_introducer);
        }
    }
    return unfinished(bytes, timed_out);
}

TokenStep ss3(std::string_view bytes, bool timed_out) {
    if (bytes.size() == 2) {
        if (!timed_out) return need_more();
        return taken(2, of_kind(TerminalToken::Kind::ss3_introducer));
    }
    for (std::size_t index = 2; index < bytes.size(); ++index) {
        if (index >= max_sequence_bytes) return {false, index, true, std::nullopt};
        const auto byte = static_cast<unsigned char>(bytes[index]);
        if (is_parameter_byte(byte)) continue;
        // Unlike in a CSI, an intermediate byte is foreign here and ends the sequence.
        if (!is_final_byte(byte)) return aborted(index, TerminalToken::Kind::ss3_introducer);
        TerminalToken token = of_kind(TerminalToken::Kind::ss3);
        token.parameters = parse_control_parameters(bytes.substr(2, index - 2));
        token.final_byte = static_cast<char>(byte);
        return taken(index + 1, std::move(token));
    }
    return unfinished(bytes, timed_out);
}

/// The step one byte further on, with an ESC before it marked.
TokenStep after_escape(TokenStep inner) {
    // Nothing was taken, so the ESC stays in the buffer too and is read again with the rest.
    if (inner.incomplete) return inner;
    // Counts the outer ESC even when the inner step gives no token, so it is dropped together with
    // the ignored bytes.
    ++inner.length;
    if (inner.token) inner.token->escaped = true;
    return inner;
}

/// ESC and what follows it; `nested` after an outer ESC, which allows no third.
TokenStep escape(std::string_view bytes, bool timed_out, bool nested) {
    if (bytes.size() == 1) {
        if (!timed_out) return need_more();
        return taken(1, of_kind(TerminalToken::Kind::escape));
    }
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second == '[') return csi(bytes, timed_out);
    if (second == 'O') return ss3(bytes, timed_out);
    if (second == esc && !nested) {
        // A third byte decides between an ESC key with ESC before it and an escaped sequence such
        // as ESC ESC [ A.
        if (bytes.size() == 2 && !timed_out) return need_more();
        if (bytes.size() > 2 && (bytes[2] == '[' || bytes[2] == 'O')) {
            return after_escape(escape(bytes.substr(1), timed_out, true));
        }
        TerminalToken token = of_kind(TerminalToken::Kind::escape);
        token.escaped = true;
        // A third byte that opens no sequence is left alone: of ESC ESC x, the 'x' becomes a token
        // without the mark.
        return taken(2, std::move(token));
    }
    if (second < 0x80) {
        TerminalToken token = of_kind(TerminalToken::Kind::byte);
        token.byte = second;
        token.escaped = true;
        return taken(2, std::move(token));
    }
    return after_escape(utf8_character(bytes.substr(1), timed_out));
}

}  // namespace

ControlParameters parse_control_parameters(std::string_view text) {
    ControlParameters parameters;
    // -1 keeps an empty value apart from a typed 0, so get can use its fallback: ";5" gives -1 and
    // 5.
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
            // The first digit turns empty into 0 before digits are added.
            value = value < 0 ? 0 : value;
            // The test comes before the multiplication, so the largest result is 9,999,999 * 10 +
            // 9 = 99,999,999, which fits 32 bits. Further digits are ignored.
            if (value < max_parameter) value = value * 10 + (byte - '0');
        } else if (byte == ';') {
            // A fifth field stops the parse before the index leaves the array; field_count stays
            // at 4.
            if (++field == ControlParameters::max_fields) {
                parameters.valid = false;
                return parameters;
            }
            sub = 0;
            parameters.sub_counts[field] = 1;
            parameters.field_count = field + 1;
        } else if (byte == ':') {
            if (++sub == ControlParameters::max_subs) {
                parameters.valid = false;
                return parameters;
            }
            parameters.sub_counts[field] = sub + 1;
        } else {
            parameters.valid = false;
        }
    }
    return parameters;
}

TokenStep read_token(std::string_view bytes, bool timed_out) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte == esc) return escape(bytes, timed_out, false);
    if (byte < 0x80) {
        TerminalToken token = of_kind(TerminalToken::Kind::byte);
        token.byte = byte;
        return taken(1, std::move(token));
    }
    return utf8_character(bytes, timed_out);
}

void TerminalTokenizer::feed(std::string_view bytes) {
    // Consumed bytes are removed here once per read rather than after each token.
    if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<TerminalToken> TerminalTokenizer::next(bool timed_out) {
    std::optional<TerminalToken> token;
    // Ignored input gives no token, so the loop carries on to the next one in the same call.
    while (!token && start_ < buffer_.size()) {
        const std::string_view rest = std::string_view(buffer_).substr(start_);
        if (skipping_sequence_) {
            std::size_t index = 0;
            while (index < rest.size() &&
                   (is_parameter_byte(static_cast<unsigned char>(rest[index])) ||
                    is_intermediate_byte(static_cast<unsigned char>(rest[index])))) {
                ++index;
            }
            if (index < rest.size()) {
                skipping_sequence_ = false;
                // The final byte belongs to the skipped sequence. Any other byte, such as an ESC,
                // is kept and read as a new token.
                if (is_final_byte(static_cast<unsigned char>(rest[index]))) ++index;
            }
            start_ += index;
            continue;
        }
        TokenStep step = read_token(rest, timed_out);
        // start_ has not moved, so the partial token stays held for the next call.
        if (step.incomplete) break;
        start_ += step.length;
        skipping_sequence_ = step.overlong;
        token = std::move(step.token);
    }
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
        // After a pause the sequence counts as over; otherwise digits typed later would be
        // swallowed as its parameters.
        if (timed_out) skipping_sequence_ = false;
    }
    return token;
}

bool TerminalTokenizer::wants_more() const {
    return skipping_sequence_ || start_ < buffer_.size();
}

void TerminalTokenizer::clear() {
    buffer_.clear();
    start_ = 0;
    skipping_sequence_ = false;
}

}  // namespace zentu::host
