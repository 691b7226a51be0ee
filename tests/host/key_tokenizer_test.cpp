/*
 * Checks how terminal input bytes are cut into tokens, comparing each token as a short line of
 * text. tokens_of feeds a TerminalTokenizer in pieces of a chosen size, takes what is complete
 * after each piece, then asks once more with the time limit passed; describe turns each result
 * into text. The table tests run the same bytes at several piece sizes and expect equal lists, so
 * a token may not depend on where a read ends. The last test calls read_token directly to check
 * its incomplete flag and the length it consumes.
 */
#include "host/keyboard/key_tokenizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zentu::host {
namespace {

/// A token written as text: "byte 61", "char e9", "esc", "csi ?1;2 c", "csi> 5 $", "ss3 5 P",
/// "csi[", "ss3O", "linux A"; a leading '!' marks an ESC before it.
std::string describe(const TerminalToken& token) {
    std::string text = token.escaped ? "!" : "";
    // Digits come out lowest first, so each goes in at the front: 233 gives 9, then e, hence "e9".
    // The loop body runs before the test so that 0 prints as "0", and nothing is padded: a tab is
    // "9".
    auto hex = [](unsigned value) {
        constexpr std::string_view digits = "0123456789abcdef";
        std::string out;
        do {
            out.insert(out.begin(), digits[value % 16]);
            value /= 16;
        } while (value != 0);
        return out;
    };
    auto parameters = [](const ControlParameters& p) {
        // An invalid set prints as one word and its fields are not read, so rows can't depend on
        // what was stored before the limit was passed.
        if (!p.valid) return std::string("invalid");
        std::string out = p.marker != 0 ? std::string(1, p.marker) : "";
        for (std::size_t field = 0; field < p.field_count; ++field) {
            if (field > 0) out += ';';
            for (std::size_t sub = 0; sub < p.sub_counts[field]; ++sub) {
                if (sub > 0) out += ':';
                // A negative value prints nothing but keeps its separators, which tells it apart
                // from a written 0.
                if (p.values[field][sub] >= 0) out += std::to_string(p.values[field][sub]);
            }
        }
        return out;
    };
    switch (token.kind) {
        case TerminalToken::Kind::byte:
            return text + "byte " + hex(token.byte);
        case TerminalToken::Kind::character:
            return text + "char " + hex(static_cast<unsigned>(token.code_point));
        case TerminalToken::Kind::escape:
            return text + "esc";
        case TerminalToken::Kind::csi:
            // Intermediates follow "csi" directly and both spaces are written even without
            // parameters. So ESC [ A gives "csi  A" with two spaces, and in "csi  5 q" the first
            // space is the intermediate byte itself.
            return text + "csi" + token.intermediates + " " + parameters(token.parameters) + " " +
                   token.final_byte;
        case TerminalToken::Kind::csi_introducer:
            return text + "csi[";
        case TerminalToken::Kind::ss3:
            return text + "ss3 " + parameters(token.parameters) + " " + token.final_byte;
        case TerminalToken::Kind::ss3_introducer:
            return text + "ss3O";
        case TerminalToken::Kind::linux_function:
            return text + "linux " + token.final_byte;
    }
    return "?";
}

/// The tokens of `bytes` fed `piece_bytes` at a time (0: all at once), taking what is complete
/// after each read, and at the end what the time limit resolves.
std::vector<std::string> tokens_of(std::string_view bytes, std::size_t piece_bytes = 0) {
    TerminalTokenizer tokenizer;
    std::vector<std::string> tokens;
    // Empty input makes the step 0, which is harmless because the loop then never runs.
    const std::size_t step = piece_bytes == 0 ? bytes.size() : piece_bytes;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        tokenizer.feed(bytes.substr(at, step));
        while (auto token = tokenizer.next()) tokens.push_back(describe(*token));
    }
    while (auto token = tokenizer.next(true)) tokens.push_back(describe(*token));
    // Once the time limit has resolved the rest, no bytes may still be pending, whatever the input
    // was.
    EXPECT_FALSE(tokenizer.wants_more());
    return tokens;
}

using Tokens = std::vector<std::string>;

TEST(KeyTokenizer, BytesToTokens) {
    struct Row {
        std::string_view bytes;
        Tokens tokens;
    };
    // "\x1b" stands apart from a following "a" because a hex escape takes in every hex digit after
    // it.
    const std::vector<Row> rows = {
        {"a\t\x7f", {"byte 61", "byte 9", "byte 7f"}},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", {"char e9", "char 20ac", "char 1f600"}},
        {"\x1b[A", {"csi  A"}},
        {"\x1b[1;5A", {"csi 1;5 A"}},
        {"\x1b[97:65;2:1;65u", {"csi 97:65;2:1;65 u"}},
        {"\x1b[?1;2c", {"csi ?1;2 c"}},
        {"\x1b[12;34R", {"csi 12;34 R"}},
        {"\x1b[5 q", {"csi  5 q"}},  // an intermediate byte: the cursor shape form
        {"\x1b[2$", {"csi 2 $"}},    // rxvt's Shift-Insert
        {"\x1bOP\x1bO5Q", {"ss3  P", "ss3 5 Q"}},
        {"\x1b[[A", {"linux A"}},
        {"\x1b"
         "a\x1b\xc3\xa9",
         {"!byte 61", "!char e9"}},
        {"\x1b\x1b", {"!esc"}},
        {"\x1b\x1b[B", {"!csi  B"}},
        {"\x1b", {"esc"}},
        {"\x1b[", {"csi["}},
        {"\x1bO", {"ss3O"}},
        {"\x1b[1;2;3;4;5R", {"csi invalid R"}},  // more fields than a key or a reply has
    };
    for (const Row& row : rows) {
        EXPECT_EQ(tokens_of(row.bytes), row.tokens) << testing::PrintToString(row.bytes);
        // A read may end anywhere: one byte at a time gives the same tokens.
        EXPECT_EQ(tokens_of(row.bytes, 1), row.tokens) << testing::PrintToString(row.bytes);
    }
}

TEST(KeyTokenizer, GarbageIsIgnoredAndTheTokensAfterItStay) {
    struct Row {
        std::string_view what;
        // Owns its bytes, unlike the row type above: one row is built by concatenation, and a view
        // of that temporary would dangle.
        std::string bytes;
        Tokens tokens;
    };
    // Only the broken part is lost: in the first row c3 lacks its continuation byte, yet the 28
    // after it survives as a token. A control byte directly after ESC [ leaves "csi[" standing,
    // while after a parameter the whole sequence is dropped.
    const std::vector<Row> rows = {
        {"invalid UTF-8", "\xff\xc3(z", {"byte 28", "byte 7a"}},
        {"surrogate", "\xed\xa0\x80z", {"byte 7a"}},
        {"control byte in a sequence", "\x1b[12\x01z", {"byte 1", "byte 7a"}},
        {"control byte after CSI", "\x1b[\x01", {"csi[", "byte 1"}},
        {"parameter after intermediate", "\x1b[1 2Az", {"byte 7a"}},
        {"overlong sequence", "\x1b[" + std::string(200, '1') + "Az", {"byte 7a"}},
        {"partial sequence at the end", "z\x1b[12;", {"byte 7a"}},
        {"partial UTF-8 at the end", "z\xe2\x82", {"byte 7a"}},
        {"reply after a cut sequence", "\x1b[5\x1b[3;4R", {"csi 3;4 R"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(tokens_of(row.bytes), row.tokens) << row.what;
        EXPECT_EQ(tokens_of(row.bytes, 1), row.tokens) << row.what;
        // Seven-byte pieces spread the overlong sequence over many reads, so its tail must still
        // be discarded when it arrives later.
        EXPECT_EQ(tokens_of(row.bytes, 7), row.tokens) << row.what;
    }
}

TEST(KeyTokenizer, ReadTokenWaitsForTheRestUnlessTimedOut) {
    for (const std::string_view partial : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\xe2\x82"}) {
        EXPECT_TRUE(read_token(partial, false).incomplete) << testing::PrintToString(partial);
        const TokenStep resolved = read_token(partial, true);
        EXPECT_FALSE(resolved.incomplete) << testing::PrintToString(partial);
        // Only the length is common to all five: a lone introducer resolves to a token, while a
        // cut sequence or character is dropped, but either way every byte is consumed.
        EXPECT_EQ(resolved.length, partial.size()) << testing::PrintToString(partial);
    }
    const TokenStep sequence = read_token("\x1b[?6cabc", false);
    ASSERT_TRUE(sequence.token);
    // ESC [ ? 6 c is five bytes; the "abc" behind it must not be counted.
    EXPECT_EQ(sequence.length, 5u);
    EXPECT_EQ(describe(*sequence.token), "csi ?6 c");
}

}  // namespace
}  // namespace zentu::host
