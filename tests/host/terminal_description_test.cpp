/*
 * Checks what is read from the terminfo database for a terminal name: the strings that switch the
 * keypad on and off and the bytes of each described key. Known terminals are compared with literal
 * strings, while names without a usable description must give an empty result. The removal of
 * padding marks is tested apart, on plain strings, so it needs no database.
 */
#include "host/keyboard/terminal_description.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace zentu::host {
namespace {

// A capability that is not listed answers "(none)", which a failed comparison shows apart from one
// listed with no bytes.
std::string key_string(const TerminalDescription& description, std::string_view capability) {
    for (const DescribedKey& key : description.keys)
        if (key.capability == capability) return key.bytes;
    return "(none)";
}

TEST(TerminalDescription, KeypadTransmitAndKeyStringsOfRealDescriptions) {
    struct Row {
        const char* term;
        std::string_view keypad_transmit;
        std::string_view keypad_local;
        std::string_view del;
        std::string_view home;
        // xterm's Home is ESC O H, the form it sends after the `?1h` in its keypad string; linux
        // has no such string and sends ESC [ 1 ~.
        std::string_view f1;
    };
    // Descriptions of ncurses-base, which every terminfo installation has.
    const std::vector<Row> rows = {
        {"xterm-256color", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "\x1b[3~", "\x1bOH", "\x1bOP"},
        {"linux", "", "", "\x1b[3~", "\x1b[1~", "\x1b[[A"},
        {"screen", "\x1b[?1h\x1b=", "\x1b[?1l\x1b>", "\x1b[3~", "\x1b[1~", "\x1bOP"},
    };
    for (const Row& row : rows) {
        const TerminalDescription description = read_terminal_description(row.term);
        EXPECT_EQ(description.keypad_on, row.keypad_transmit) << row.term;
        EXPECT_EQ(description.keypad_off, row.keypad_local) << row.term;
        EXPECT_EQ(key_string(description, "kdch1"), row.del) << row.term;
        EXPECT_EQ(key_string(description, "khome"), row.home) << row.term;
        EXPECT_EQ(key_string(description, "kf1"), row.f1) << row.term;
        // Each capability asked for must have an entry in these three descriptions, so a lost key
        // shows even if its string is not compared above.
        EXPECT_EQ(description.keys.size(), described_key_capabilities().size()) << row.term;
    }
}

TEST(TerminalDescription, NothingWithoutATerminalOrItsDescription) {
    for (const char* term : {static_cast<const char*>(nullptr), "", "dumb", "no-such-terminal"}) {
        const TerminalDescription description = read_terminal_description(term);
        EXPECT_EQ(description.keypad_on, "") << (term ? term : "(unset)");
        EXPECT_EQ(description.keypad_off, "") << (term ? term : "(unset)");
        EXPECT_TRUE(description.keys.empty()) << (term ? term : "(unset)");
    }
}

TEST(TerminalDescription, PaddingIsTakenOut) {
    struct Row {
        std::string_view text;
        std::string_view bytes;
    };
    // Padding is `$<`, a number, an optional `*` or `/`, and `>`. In the third row both marks go
    // but the `>` of ESC > stays. An unclosed mark, one without a number, or one with another
    // letter in it is ordinary text and is kept.
    const std::vector<Row> rows = {
        {"\x1b[?1h\x1b=$<10/>", "\x1b[?1h\x1b="},
        {"\x1b=$<4>", "\x1b="},
        {"$<2.5*>\x1b>$<1>", "\x1b>"},
        {"\x1b[$<", "\x1b[$<"},
        {"$<>x", "$<>x"},
        {"$<5x>", "$<5x>"},
        {"a$b", "a$b"},
    };
    for (const Row& row : rows) EXPECT_EQ(without_padding(row.text), row.bytes) << row.text;
}

}  // namespace
}  // namespace zentu::host
