#include "host/keyboard/key_mapper.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace zentu::host {

static void PrintTo(const KeyEvent& event, std::ostream* out) {
    switch (event.kind) {
        case KeyEvent::Kind::key:
            *out << "key{0x" << std::hex << int{event.key.character} << ", 0x"
                 << int{event.key.scan} << std::dec << "}";
            return;
        case KeyEvent::Kind::bare_press:
            *out << "bare_press";
            return;
        case KeyEvent::Kind::cursor_report:
            *out << "cursor_report{" << event.position.row << ", " << event.position.column << "}";
            return;
        case KeyEvent::Kind::device_attributes:
            *out << "device_attributes";
            return;
        case KeyEvent::Kind::kitty_flags:
            *out << "kitty_flags{" << event.flags << "}";
            return;
        case KeyEvent::Kind::modify_other_keys:
            *out << "modify_other_keys{" << event.flags << "}";
            return;
    }
}

namespace {

using namespace std::string_literals;
using Events = std::vector<KeyEvent>;

/// A key from its BIOS keyboard word, scan code << 8 | character code.
KeyEvent key(std::uint16_t word) {
    return {KeyEvent::Kind::key,
            PcKey{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)},
            {},
            0};
}
const KeyEvent bare{KeyEvent::Kind::bare_press, {}, {}, 0};
const KeyEvent attributes{KeyEvent::Kind::device_attributes, {}, {}, 0};
KeyEvent cursor(int row, int column) {
    return {KeyEvent::Kind::cursor_report, {}, {row, column}, 0};
}
KeyEvent kitty(int flags) {
    return {KeyEvent::Kind::kitty_flags, {}, {}, flags};
}
KeyEvent modify_other_keys(int level) {
    return {KeyEvent::Kind::modify_other_keys, {}, {}, level};
}

/// Everything the decoder gives for `bytes`, first as they are, then after the time limit.
Events drain(KeyDecoder& decoder) {
    Events events;
    while (auto event = decoder.next()) events.push_back(*event);
    while (auto event = decoder.next(true)) events.push_back(*event);
    return events;
}

Events decode(std::string_view bytes, std::uint8_t erase_byte = 0x7F) {
    KeyDecoder decoder(erase_byte);
    decoder.feed(bytes);
    return drain(decoder);
}

/// A libvterm terminal used only for its keyboard encoder.
class VtermKeyboard {
public:
    explicit VtermKeyboard(bool cursor_key_mode) : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        vterm_state_reset(vterm_obtain_state(vt_), 1);
        if (cursor_key_mode) vterm_input_write(vt_, "\x1b[?1h", 5);
        read();
    }
    ~VtermKeyboard() { vterm_free(vt_); }
    VtermKeyboard(const VtermKeyboard&) = delete;
    VtermKeyboard& operator=(const VtermKeyboard&) = delete;

    std::string key(VTermKey key, int modifiers) {
        vterm_keyboard_key(vt_, key, static_cast<VTermModifier>(modifiers));
        return read();
    }
    std::string character(char32_t code_point, int modifiers) {
        vterm_keyboard_unichar(vt_, code_point, static_cast<VTermModifier>(modifiers));
        return read();
    }

private:
    std::string read() {
        std::string bytes(256, '\0');
        bytes.resize(vterm_output_read(vt_, bytes.data(), bytes.size()));
        return bytes;
    }
    VTerm* vt_;
};

constexpr int shift = VTERM_MOD_SHIFT;
constexpr int alt = VTERM_MOD_ALT;
constexpr int ctrl = VTERM_MOD_CTRL;

/// The PC keyboard's four columns for one key.
struct KeyColumns {
    const char* name;
    VTermKey vterm_key;
    std::uint16_t normal, shifted, with_ctrl, with_alt;
};

TEST(KeyDecoder, LibvtermKeysWithEveryModifierGiveThePcCodes) {
    // clang-format off
    const std::vector<KeyColumns> rows = {
        {"Enter",     VTERM_KEY_ENTER,     0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
        {"Tab",       VTERM_KEY_TAB,       0x0F09, 0x0F00, 0x9400, 0xA500},
        {"Backspace", VTERM_KEY_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
        {"Esc",       VTERM_KEY_ESCAPE,    0x011B, 0x011B, 0x011B, 0x0100},
        {"Up",        VTERM_KEY_UP,        0x4800, 0x4800, 0x8D00, 0x9800},
        {"Down",      VTERM_KEY_DOWN,      0x5000, 0x5000, 0x9100, 0xA000},
        {"Left",      VTERM_KEY_LEFT,      0x4B00, 0x4B00, 0x7300, 0x9B00},
        {"Right",     VTERM_KEY_RIGHT,     0x4D00, 0x4D00, 0x7400, 0x9D00},
        {"Ins",       VTERM_KEY_INS,       0x5200, 0x5200, 0x9200, 0xA200},
        {"Del",       VTERM_KEY_DEL,       0x5300, 0x5300, 0x9300, 0xA300},
        {"Home",      VTERM_KEY_HOME,      0x4700, 0x4700, 0x7700, 0x9700},
        {"End",       VTERM_KEY_END,       0x4F00, 0x4F00, 0x7500, 0x9F00},
        {"PgUp",      VTERM_KEY_PAGEUP,    0x4900, 0x4900, 0x8400, 0x9900},
        {"PgDn",      VTERM_KEY_PAGEDOWN,  0x5100, 0x5100, 0x7600, 0xA100},
        {"F1",  static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)),  0x3B00, 0x5400, 0x5E00, 0x6800},
        {"F2",  static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)),  0x3C00, 0x5500, 0x5F00, 0x6900},
        {"F3",  static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)),  0x3D00, 0x5600, 0x6000, 0x6A00},
        {"F4",  static_cast<VTermKey>(VTERM_KEY_FUNCTION(4)),  0x3E00, 0x5700, 0x6100, 0x6B00},
        {"F5",  static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)),  0x3F00, 0x5800, 0x6200, 0x6C00},
        {"F6",  static_cast<VTermKey>(VTERM_KEY_FUNCTION(6)),  0x4000, 0x5900, 0x6300, 0x6D00},
        {"F7",  static_cast<VTermKey>(VTERM_KEY_FUNCTION(7)),  0x4100, 0x5A00, 0x6400, 0x6E00},
        {"F8",  static_cast<VTermKey>(VTERM_KEY_FUNCTION(8)),  0x4200, 0x5B00, 0x6500, 0x6F00},
        {"F9",  static_cast<VTermKey>(VTERM_KEY_FUNCTION(9)),  0x4300, 0x5C00, 0x6600, 0x7000},
        {"F10", static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), 0x4400, 0x5D00, 0x6700, 0x7100},
        {"F11", static_cast<VTermKey>(VTERM_KEY_FUNCTION(11)), 0x8500, 0x8700, 0x8900, 0x8B00},
        {"F12", static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)), 0x8600, 0x8800, 0x8A00, 0x8C00},
    };
    // clang-format on
    for (bool cursor_key_mode : {false, true}) {
        VtermKeyboard keyboard(cursor_key_mode);
        for (const KeyColumns& row : rows) {
            for (int modifiers = 0; modifiers <= (shift | alt | ctrl); ++modifiers) {
                // As on the PC, the Alt column wins over Ctrl and Ctrl over Shift.
                std::uint16_t word = (modifiers & alt)     ? row.with_alt
                                     : (modifiers & ctrl)  ? row.with_ctrl
                                     : (modifiers & shift) ? row.shifted
                                                           : row.normal;
                // libvterm sends Alt-Tab as ESC TAB, which the Linux console sends for Shift-Tab.
                if (row.vterm_key == VTERM_KEY_TAB && modifiers == alt) word = 0x0F00;
                std::string bytes = keyboard.key(row.vterm_key, modifiers);
                EXPECT_EQ(decode(bytes), Events{key(word)})
                    << row.name << " modifiers " << modifiers << " DECCKM " << cursor_key_mode
                    << " bytes " << testing::PrintToString(bytes);
            }
        }
    }
}

struct CharacterRow {
    char32_t code_point;
    int modifiers;
    Events expected;
};

TEST(KeyDecoder, LibvtermCharactersGiveThePcCodes) {
    // clang-format off
    const std::vector<CharacterRow> rows = {
        {U'a', 0, {key(0x1E61)}},   {U'A', 0, {key(0x1E41)}},   {U'z', 0, {key(0x2C7A)}},
        {U'1', 0, {key(0x0231)}},   {U'!', 0, {key(0x0221)}},   {U'@', 0, {key(0x0340)}},
        {U' ', 0, {key(0x3920)}},   {U'~', 0, {key(0x297E)}},   {U'/', 0, {key(0x352F)}},
        {U'a', ctrl, {key(0x1E01)}}, {U'A', ctrl, {key(0x1E01)}}, {U'z', ctrl, {key(0x2C1A)}},
        {U'c', ctrl, {key(0x2E03)}}, {U'i', ctrl, {key(0x1709)}}, {U'm', ctrl, {key(0x320D)}},
        {U'a', ctrl | shift, {key(0x1E01)}},
        {U'2', ctrl, {key(0x0300)}}, {U'@', ctrl, {key(0x0300)}}, {U' ', ctrl, {key(0x0300)}},
        {U'6', ctrl, {key(0x071E)}}, {U'^', ctrl, {key(0x071E)}},
        {U'-', ctrl, {key(0x0C1F)}}, {U'_', ctrl, {key(0x0C1F)}},
        {U'[', ctrl, {key(0x1A1B)}}, {U'\\', ctrl, {key(0x2B1C)}}, {U']', ctrl, {key(0x1B1D)}},
        // Ctrl-H arrives as 0x08: the PC's Ctrl-H, which the line editor takes as Backspace.
        {U'h', ctrl, {key(0x2308)}},
        {U'1', ctrl, {bare}},        {U'/', ctrl, {bare}},
        {U'a', alt, {key(0x1E00)}},  {U'A', alt, {key(0x1E00)}},  {U'q', alt, {key(0x1000)}},
        {U'm', alt, {key(0x3200)}},  {U'1', alt, {key(0x7800)}},  {U'!', alt, {key(0x7800)}},
        {U'9', alt, {key(0x8000)}},  {U'0', alt, {key(0x8100)}},  {U'-', alt, {key(0x8200)}},
        {U'=', alt, {key(0x8300)}},  {U';', alt, {key(0x2700)}},  {U' ', alt, {key(0x3920)}},
        {U'a', ctrl | alt, {key(0x1E00)}}, {U'1', ctrl | alt, {key(0x7800)}},
        {U'\u00E9', 0, {key(0x0082)}}, {U'\u263A', 0, {key(0x0001)}}, {U'\u2591', 0, {key(0x00B0)}},
        {U'\u20AC', 0, {bare}},
    };
    // clang-format on
    VtermKeyboard keyboard(false);
    for (const CharacterRow& row : rows) {
        std::string bytes = keyboard.character(row.code_point, row.modifiers);
        EXPECT_EQ(decode(bytes), row.expected)
            << "U+" << std::hex << static_cast<std::uint32_t>(row.code_point) << std::dec
            << " modifiers " << row.modifiers << " bytes " << testing::PrintToString(bytes);
    }
}

struct BytesRow {
    const char* what;
    std::string bytes;
    Events expected;
};

void expect_rows(const std::vector<BytesRow>& rows, std::uint8_t erase_byte = 0x7F) {
    for (const BytesRow& row : rows) {
        EXPECT_EQ(decode(row.bytes, erase_byte), row.expected)
            << row.what << ": " << testing::PrintToString(row.bytes);
    }
}

TEST(KeyDecoder, SingleBytesAndUtf8) {
    expect_rows({
        {"Enter", "\r", {key(0x1C0D)}},
        {"Tab", "\t", {key(0x0F09)}},
        {"Backspace as DEL", "\x7f", {key(0x0E08)}},
        {"BS is Ctrl-H", "\x08", {key(0x2308)}},
        {"Alt with BS is Alt-H", "\x1b\x08", {key(0x2300)}},
        {"Ctrl-C", "\x03", {key(0x2E03)}},
        {"Ctrl-A, Ctrl-Z", "\x01\x1a", {key(0x1E01), key(0x2C1A)}},
        {"Ctrl-J", "\n", {key(0x240A)}},
        {"Ctrl-2 as NUL", "\0"s, {key(0x0300)}},
        {"Ctrl-\\ Ctrl-] Ctrl-^ Ctrl-_",
         "\x1c\x1d\x1e\x1f",
         {key(0x2B1C), key(0x1B1D), key(0x071E), key(0x0C1F)}},
        {"printable ASCII",
         "aZ5 ?",
         {key(0x1E61), key(0x2C5A), key(0x0635), key(0x3920), key(0x353F)}},
        {"e acute", "\xc3\xa9", {key(0x0082)}},
        {"box drawing", "\xe2\x95\x94", {key(0x00C9)}},
        {"no code page 437 byte", "\xe2\x82\xac", {bare}},
        {"emoji", "\xf0\x9f\x98\x80", {bare}},
        {"truncated UTF-8", "\303a", {key(0x1E61)}},
        {"stray continuation", "\x80x", {key(0x2D78)}},
        {"Latin-1 byte", "\xe9t", {key(0x1474)}},
        {"overlong",
         "\xc0\xaf!\xe0\x80\xaf!\xf0\x80\x80\xaf!",
         {key(0x0221), key(0x0221), key(0x0221)}},
        {"surrogate", "\xed\xa0\x80z", {key(0x2C7A)}},
        {"above U+10FFFF", "\xf4\x90\x80\x80q", {key(0x1071)}},
    });
    expect_rows(
        {
            {"VERASE BS: Backspace", "\x08", {key(0x0E08)}},
            {"VERASE BS: DEL is Ctrl-Backspace", "\x7f", {key(0x0E7F)}},
        },
        0x08);
}

TEST(KeyDecoder, LegacyTerminalForms) {
    expect_rows({
        {"Linux F1-F5",
         "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {key(0x3B00), key(0x3C00), key(0x3D00), key(0x3E00), key(0x3F00)}},
        {"Linux F6 F10 F11 F12",
         "\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
         {key(0x4000), key(0x4400), key(0x8500), key(0x8600)}},
        {"Linux Shift-F3, Shift-F10", "\x1b[25~\x1b[34~", {key(0x5600), key(0x5D00)}},
        {"Linux Home End", "\x1b[1~\x1b[4~", {key(0x4700), key(0x4F00)}},
        {"Linux keypad 5", "\x1b[G", {key(0x4C00)}},
        {"Linux unknown ESC [ [", "\x1b[[Zk", {key(0x256B)}},
        {"ESC TAB Shift-Tab", "\x1b\t", {key(0x0F00)}},
        {"VT220 F1-F4",
         "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
         {key(0x3B00), key(0x3C00), key(0x3D00), key(0x3E00)}},
        {"VT220 editing keys",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {key(0x5200), key(0x5300), key(0x4900), key(0x5100)}},
        {"rxvt Home End", "\x1b[7~\x1b[8~", {key(0x4700), key(0x4F00)}},
        {"rxvt Shift-F11, then a", "\x1b[23$a", {key(0x8700), key(0x1E61)}},
        {"rxvt Shift-End", "\x1b[8$", {key(0x4F00)}},
        {"rxvt Ctrl-F1 Ctrl-F12", "\x1b[11^\x1b[24^", {key(0x5E00), key(0x8A00)}},
        {"rxvt Ctrl-Shift-F3 Ctrl-Shift-F12", "\x1b[25^\x1b[24@", {key(0x6000), key(0x8A00)}},
        {"rxvt Ctrl-Home Ctrl-End", "\x1b[7^\x1b[8^", {key(0x7700), key(0x7500)}},
        {"rxvt Ctrl-PgUp Ctrl-PgDn", "\x1b[5^\x1b[6^", {key(0x8400), key(0x7600)}},
        {"rxvt Shift-arrows", "\x1b[a\x1b[d", {key(0x4800), key(0x4B00)}},
        {"rxvt Ctrl-arrows",
         "\x1bOa\x1bOb\x1bOc\x1bOd",
         {key(0x8D00), key(0x9100), key(0x7400), key(0x7300)}},
        {"xterm Ctrl-Left Ctrl-Right", "\x1b[1;5D\x1b[1;5C", {key(0x7300), key(0x7400)}},
        {"xterm Ctrl-End Ctrl-PgDn Ctrl-Home",
         "\x1b[1;5F\x1b[6;5~\x1b[1;5H",
         {key(0x7500), key(0x7600), key(0x7700)}},
        {"xterm Ctrl-PgUp", "\x1b[5;5~", {key(0x8400)}},
        {"xterm Shift-F1 Alt-F12", "\x1b[1;2P\x1b[24;3~", {key(0x5400), key(0x8C00)}},
        {"modern Shift-F3", "\x1b[13;2~", {key(0x5600)}},
        {"old modifier form SS3 5 P", "\x1bO5P", {key(0x5E00)}},
        {"keypad 5", "\x1b[E", {key(0x4C00)}},
        {"keypad application digits", "\x1bOp\x1bOy", {key(0x5230), key(0x4939)}},
        {"keypad application Enter", "\x1bOM", {key(0x1C0D)}},
        {"tmux Home End", "\x1b[1~\x1b[4~", {key(0x4700), key(0x4F00)}},
        {"tmux modifyOtherKeys Ctrl-Shift-A", "\x1b[27;6;65~", {key(0x1E01)}},
        {"tmux csi-u Ctrl-Shift-A", "\x1b[65;6u", {key(0x1E01)}},
        {"modifyOtherKeys Alt-a", "\x1b[27;3;97~", {key(0x1E00)}},
        {"modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {key(0x1C0A)}},
        {"modifyOtherKeys Ctrl-1", "\x1b[27;5;49~", {bare}},
        {"modifyOtherKeys Ctrl-H Ctrl-Backspace",
         "\x1b[27;5;104~\x1b[27;5;127~",
         {key(0x2308), key(0x0E7F)}},
        {"Alt-letters", "\033a\033Z", {key(0x1E00), key(0x2C00)}},
        {"Alt-digits", "\0331\0330", {key(0x7800), key(0x8100)}},
        {"Alt-minus Alt-equals", "\x1b-\x1b=", {key(0x8200), key(0x8300)}},
        {"Alt-Backspace Alt-Enter", "\x1b\x7f\x1b\r", {key(0x0E00), key(0x1C00)}},
        {"Alt-Esc", "\x1b\x1b", {key(0x0100)}},
        {"Alt with a whole sequence", "\x1b\x1b[A\x1b\x1b[Z", {key(0x9800), key(0xA500)}},
        {"Alt with e acute", "\x1b\xc3\xa9", {bare}},
    });
}

TEST(KeyDecoder, DescribedKeysWhereNoBuiltInFormIsTheirs) {
    // A description whose strings are partly the built-in forms of other keys.
    const std::vector<DescribedKey> described = {
        {"kich1", "\x1b[4h"},       // no built-in form: Ins
        {"kdch1", "\x1b[P"},        // built-in F1: stays F1
        {"kf1", "\x1b[M"},          // no built-in form: F1
        {"kend", "\x1bOw"},         // built-in keypad 7: stays keypad 7
        {"knp", "\x1b[6~"},         // the built-in form of the same key
        {"khome", "\x1b[H\x1b[H"},  // two sequences: not a key string
        {"kpp", "\x1b[5;5"},        // unfinished: not a key string
        {"kcuu1", "\x1b[9q"},       // no built-in form: Up
        {"kf12", "\x1bOV"},         // no built-in form: F12
        {"kbs", "\x1b[9z"},         // not a capability of the table
    };
    struct Row {
        std::string_view what;
        std::string bytes;
        Events with_description;
        Events without;
    };
    const std::vector<Row> rows = {
        {"Ins as CSI 4 h", "\x1b[4h", {key(0x5200)}, {}},
        {"CSI P is still F1", "\x1b[P", {key(0x3B00)}, {key(0x3B00)}},
        {"F1 as CSI M", "\x1b[M", {key(0x3B00)}, {}},
        {"SS3 w is still keypad 7", "\x1bOw", {key(0x4737)}, {key(0x4737)}},
        {"PgDn", "\x1b[6~", {key(0x5100)}, {key(0x5100)}},
        {"Up as CSI 9 q, F12 as SS3 V", "\x1b[9q\x1bOV", {key(0x4800), key(0x8600)}, {}},
        {"an unknown capability", "\x1b[9z", {}, {}},
        {"a described string with an ESC before it", "\x1b\x1b[4h", {}, {}},
        {"a modifier on a described string", "\x1b[4;5h", {}, {}},
        {"keys around it",
         "a\x1b[4hb",
         {key(0x1E61), key(0x5200), key(0x3062)},
         {key(0x1E61), key(0x3062)}},
    };
    for (const Row& row : rows) {
        KeyDecoder decoder(0x7F, described);
        decoder.feed(row.bytes);
        EXPECT_EQ(drain(decoder), row.with_description) << row.what;
        EXPECT_EQ(decode(row.bytes), row.without) << row.what;
    }
}

TEST(KeyDecoder, KittyProtocol) {
    expect_rows({
        {"a without text", "\x1b[97u", {key(0x1E61)}},
        {"a with text", "\x1b[97;;97u", {key(0x1E61)}},
        {"Shift-a with text", "\x1b[97;2;65u", {key(0x1E41)}},
        {"Shift-a, shifted key", "\x1b[97:65;2u", {key(0x1E41)}},
        {"Shift-a, no text", "\x1b[97;2u", {key(0x1E41)}},
        {"Shift-1, no text", "\x1b[49;2u", {key(0x0221)}},
        {"a with Caps Lock", "\x1b[97;65u", {key(0x1E41)}},
        {"e acute", "\x1b[233;;233u", {key(0x0082)}},
        {"euro sign", "\x1b[8364;;8364u", {bare}},
        {"Ctrl-a Ctrl-Shift-a", "\x1b[97;5u\x1b[97;6u", {key(0x1E01), key(0x1E01)}},
        {"Ctrl-c", "\x1b[99;5u", {key(0x2E03)}},
        {"Ctrl-h", "\x1b[104;5u", {key(0x2308)}},
        {"Ctrl-2", "\x1b[50;5u", {key(0x0300)}},
        {"Alt-a", "\x1b[97;3u", {key(0x1E00)}},
        {"Alt-e acute", "\x1b[233;3u", {bare}},
        {"Esc Enter Tab Backspace",
         "\x1b[27u\x1b[13u\x1b[9u\x1b[127u",
         {key(0x011B), key(0x1C0D), key(0x0F09), key(0x0E08)}},
        {"Shift-Tab", "\x1b[9;2u", {key(0x0F00)}},
        {"Ctrl-Backspace Alt-Backspace", "\x1b[127;5u\x1b[127;3u", {key(0x0E7F), key(0x0E00)}},
        {"Ctrl-Enter Alt-Enter", "\x1b[13;5u\x1b[13;3u", {key(0x1C0A), key(0x1C00)}},
        {"F1 F3 Ctrl-F1", "\x1b[P\x1b[13~\x1b[1;5P", {key(0x3B00), key(0x3D00), key(0x5E00)}},
        {"F13", "\x1b[57376u", {bare}},
        {"Left Shift down", "\x1b[57441;2u", {bare}},
        {"Left Ctrl down", "\x1b[57442;5u", {bare}},
        {"Right Alt down", "\x1b[57449;3u", {bare}},
        {"Caps Lock Num Lock Scroll Lock", "\x1b[57358u\x1b[57360u\x1b[57359u", {bare, bare, bare}},
        {"modifier repeat", "\x1b[57441;2:2u", {bare}},
        {"releases dropped",
         "\x1b[57441;1:3u\x1b[97;1:3u\x1b[1;1:3A\x1b[13;1:3~\x1b[27u",
         {key(0x011B)}},
        {"repeat is a press", "\x1b[97;1:2u\x1b[1;5:2A", {key(0x1E61), key(0x8D00)}},
        {"Ctrl-Pause is break", "\x1b[57362;5u", {key(0x0000)}},
        {"Pause alone", "\x1b[57362u", {bare}},
        {"Ctrl-PrtSc", "\x1b[57361;5u", {key(0x7200)}},
        {"keypad 0 and 8", "\x1b[57399u\x1b[57407u", {key(0x5230), key(0x4838)}},
        {"keypad operators",
         "\x1b[57410u\x1b[57411u\x1b[57412u\x1b[57413u\x1b[57409u",
         {key(0x352F), key(0x372A), key(0x4A2D), key(0x4E2B), key(0x532E)}},
        {"keypad Enter", "\x1b[57414u", {key(0x1C0D)}},
        {"keypad navigation",
         "\x1b[57417u\x1b[57423;5u\x1b[57426u",
         {key(0x4B00), key(0x7700), key(0x5300)}},
        {"keypad Begin", "\x1b[57427u", {key(0x4C00)}},
        {"legacy Alt-Shift-Tab", "\x1b\x1b[Z", {key(0xA500)}},
    });
}

TEST(KeyDecoder, RepliesAreTheirOwnEvents) {
    expect_rows({
        {"cursor report", "\x1b[12;40R", {cursor(12, 40)}},
        {"cursor report at the home position", "\x1b[1;1R", {cursor(1, 1)}},
        {"DEC cursor report", "\x1b[?12;40R", {cursor(12, 40)}},
        {"DEC cursor report with page", "\x1b[?5;1;1R", {cursor(5, 1)}},
        {"device attributes", "\x1b[?62;22c\x1b[?1;2c", {attributes, attributes}},
        {"xterm's long device attributes", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", {attributes}},
        {"kitty flags", "\x1b[?27u\x1b[?0u", {kitty(27), kitty(0)}},
        {"among keys", "a\x1b[3;7Rb", {key(0x1E61), cursor(3, 7), key(0x3062)}},
        {"secondary attributes ignored", "\x1b[>1;4000;29cq", {key(0x1071)}},
        {"unasked 1;m R is F3", "\x1b[1;5R", {key(0x6000)}},
    });

    KeyDecoder decoder;
    decoder.expect_cursor_report();
    decoder.feed("\x1b[1;5R\x1b[1;5R");
    EXPECT_EQ(drain(decoder), (Events{cursor(1, 5), key(0x6000)}));

    decoder.expect_cursor_report();
    decoder.feed("\x1b[?1;2c\x1b[1;2R");
    EXPECT_EQ(drain(decoder), (Events{attributes, key(0x5600)}));
}

TEST(KeyDecoder, ModifyOtherKeysLevelTwoMakesTheByte8CtrlBackspace) {
    const KeyEvent ctrl_h = key(0x2308);
    const KeyEvent backspace = key(0x0E08);
    const KeyEvent ctrl_backspace = key(0x0E7F);
    struct Row {
        const char* what;
        std::uint8_t erase_byte;
        int level_found;  ///< what the start's query found
        std::string bytes;
        Events expected;
    };
    const std::vector<Row> rows = {
        {"level 2 found", 0x7F, 2, "", {ctrl_backspace, backspace}},
        {"level 1 keeps the byte 8 for Ctrl-H", 0x7F, 1, "", {ctrl_h}},
        {"nothing found", 0x7F, 0, "", {ctrl_h}},
        // Ctrl-H itself under level 2.
        {"level 2, Ctrl-H in xterm's form", 0x7F, 2, "[27;5;104~", {ctrl_h}},
        {"level 2 with the byte 8 as erase byte", 0x08, 2, "", {backspace, ctrl_backspace}},
        // A reply among the keys: it counts from where it stands.
        {"reply between keys",
         0x7F,
         0,
         "[>4;2m",
         {ctrl_h, modify_other_keys(2), ctrl_backspace}},
        {"reply of level 1", 0x7F, 2, "[>4;1m", {modify_other_keys(1), ctrl_h}},
        {"reply without a level", 0x7F, 2, "[>4m", {modify_other_keys(0), ctrl_h}},
        {"another resource", 0x7F, 0, "[>1;2m", {ctrl_h}},
    };
    for (const Row& row : rows) {
        KeyDecoder decoder(row.erase_byte);
        decoder.set_modify_other_keys(row.level_found);
        decoder.feed(row.bytes);
        EXPECT_EQ(drain(decoder), row.expected) << row.what;
    }
}

TEST(KeyDecoder, UnknownSequencesAreThrownAwayWhole) {
    expect_rows({
        {"unknown final", "\x1b[999;999;999Xa", {key(0x1E61)}},
        {"private mode", "\x1b[?1049hq", {key(0x1071)}},
        {"intermediate", "\x1b[1 qa", {key(0x1E61)}},
        {"too many fields", "\x1b[2;3;4;5;6~z", {key(0x2C7A)}},
        {"too many sub-parameters", "\x1b[1;2:3:4:5:6:7:8:9:10Ax", {key(0x2D78)}},
        {"unknown tilde number", "\x1b[99~\x1b[200~k\x1b[201~", {key(0x256B)}},
        {"unknown SS3 final", "\x1bOzw", {key(0x1177)}},
        {"CSI number with a letter", "\x1b[5Aw", {key(0x1177)}},
        {"control byte ends a sequence", "\x1b[12\x01", {key(0x1E01)}},
        {"ESC ends a sequence", "\x1b[12\x1b[B", {key(0x5000)}},
        {"introducer then a control byte", "\x1b[\r", {key(0x1A00), key(0x1C0D)}},
        {"SS3 then ESC", "\x1bO\x1b[A", {key(0x1800), key(0x4800)}},
        {"over-long sequence", "\x1b[" + std::string(300, '1') + "Ab", {key(0x3062)}},
    });
}

TEST(KeyDecoder, TimeLimitResolvesPartialSequences) {
    KeyDecoder decoder;
    decoder.feed("\x1b");
    EXPECT_EQ(decoder.next(), std::nullopt);
    EXPECT_TRUE(decoder.wants_more());
    decoder.feed("[A");  // the rest came in time
    EXPECT_EQ(decoder.next(), key(0x4800));
    EXPECT_FALSE(decoder.wants_more());

    decoder.feed("a\x1b");
    EXPECT_EQ(decoder.next(), key(0x1E61));
    EXPECT_EQ(decoder.next(), std::nullopt);
    EXPECT_TRUE(decoder.wants_more());
    EXPECT_EQ(decoder.next(true), key(0x011B));
    EXPECT_FALSE(decoder.wants_more());

    decoder.feed("\x1b[2");
    EXPECT_EQ(decoder.next(), std::nullopt);
    decoder.feed("4;5~\xc3");
    EXPECT_EQ(decoder.next(), key(0x8A00));
    decoder.feed("\xa9");
    EXPECT_EQ(decoder.next(), key(0x0082));

    expect_rows({
        {"lone ESC", "\x1b", {key(0x011B)}},
        {"ESC [ is Alt-[", "\x1b[", {key(0x1A00)}},
        {"ESC O is Alt-O", "\x1bO", {key(0x1800)}},
        {"ESC ESC is Alt-Esc", "\x1b\x1b", {key(0x0100)}},
        {"partial sequence dropped", "\x1b[1;5", {}},
        {"partial Linux sequence dropped", "\x1b[[", {}},
        {"partial UTF-8 dropped", "\xe2\x95", {}},
    });

    // A partial sequence that timed out is gone; what arrives after it is read afresh.
    KeyDecoder late;
    late.feed("\x1b[1;5");
    EXPECT_EQ(drain(late), Events{});
    EXPECT_FALSE(late.wants_more());
    late.feed("A");
    EXPECT_EQ(drain(late), Events{key(0x1E41)});
}

TEST(KeyDecoder, ClearForgetsBytesAndEvents) {
    KeyDecoder decoder;
    decoder.feed("ab\x1b[1;");
    decoder.clear();
    EXPECT_FALSE(decoder.wants_more());
    decoder.feed("5A");
    EXPECT_EQ(drain(decoder), (Events{key(0x0635), key(0x1E41)}));
}

/// Random bytes, biased towards the bytes that start and fill sequences.
std::string random_bytes(std::mt19937& random) {
    static constexpr std::string_view interesting = "\x1b\x1b\x1b[[O;:?$^@~u0123456789\x7f\x08\r\t";
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> choice(0, 3);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, interesting.size() - 1);
    std::string bytes;
    for (int count = length(random); count > 0; --count) {
        bytes +=
            choice(random) == 0 ? static_cast<char>(any_byte(random)) : interesting[pick(random)];
    }
    return bytes;
}

TEST(KeyDecoder, RandomBytesNeverHideTheKeysAfterThem) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        std::uint8_t erase_byte = round % 2 == 0 ? 0x7F : 0x08;
        std::string garbage = random_bytes(random);

        // After the time limit nothing of the garbage is held back.
        KeyDecoder decoder(erase_byte);
        decoder.feed(garbage);
        drain(decoder);
        ASSERT_FALSE(decoder.wants_more()) << testing::PrintToString(garbage);
        decoder.feed("\x1b[Aq");
        ASSERT_EQ(drain(decoder), (Events{key(0x4800), key(0x1071)}))
            << testing::PrintToString(garbage);

        // Without a pause the keys still come out last; an ESC left at the end of the garbage
        // legitimately makes the Up key Alt-Up.
        std::string bytes = garbage + "\x1b[Aq";
        Events whole = decode(bytes, erase_byte);
        ASSERT_GE(whole.size(), 2u) << testing::PrintToString(garbage);
        EXPECT_EQ(whole.back(), key(0x1071)) << testing::PrintToString(garbage);
        KeyEvent up = whole[whole.size() - 2];
        EXPECT_TRUE(up == key(0x4800) || up == key(0x9800)) << testing::PrintToString(garbage);

        // How the bytes are split into reads does not change the keys.
        KeyDecoder split(erase_byte);
        Events pieces;
        std::uniform_int_distribution<std::size_t> piece(1, 5);
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t size = std::min(piece(random), bytes.size() - at);
            split.feed(std::string_view(bytes).substr(at, size));
            at += size;
            while (auto event = split.next()) pieces.push_back(*event);
        }
        while (auto event = split.next(true)) pieces.push_back(*event);
        EXPECT_EQ(pieces, whole) << testing::PrintToString(garbage);
    }
}

}  // namespace
}  // namespace zentu::host
