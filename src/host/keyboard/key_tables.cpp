// The key mapper's tables of PC key codes.

#include "host/keyboard/key_tables.hpp"

#include <array>
#include <cstddef>

namespace zentu::host::key_tables {
namespace {

using K = PhysicalKey;

/// Stands for "no code" in the BIOS table (0x0000 is a real code, the break code).
constexpr std::uint32_t none = 0x10000;

/// The BIOS keyboard words of one key: scan code << 8 | character code.
struct BiosRow {
    // Never read by a lookup: `bios_word` indexes the array by the key's number, and this field
    // lets `rows_in_key_order` prove that the row stands where that index expects it.
    PhysicalKey key;
    // Used when none of Shift, Ctrl and Alt is down. For the A key 0x1E61 is scan code 0x1E with
    // the character 0x61, 'a'.
    std::uint32_t normal;
    // Used for Shift alone, since Ctrl and Alt are looked at first. Keys that Shift does not
    // change repeat the normal word here, because `bios_word` does not fall back from one column
    // to another.
    std::uint32_t shifted;
    // Used for Ctrl with or without Shift. For letters the low byte is the control character, so
    // Ctrl-A is 0x1E01.
    std::uint32_t with_ctrl;
    // Used whenever Alt is down, whatever else is. The low byte is 0 in these words, except for
    // the space bar, which gives 0x3920 in all four columns.
    std::uint32_t with_alt;
};

// The grey cursor keys give the keypad's scan codes with character 0, and Shift leaves them as
// they are. The keypad rows are the keys with Num Lock on; Alt with a keypad digit composes a
// character code on the PC and gives no key of its own.
// clang-format off
constexpr std::array<BiosRow, static_cast<std::size_t>(K::count)> bios_rows{{
    // key              normal  Shift   Ctrl    Alt
    {K::esc,            0x011B, 0x011B, 0x011B, 0x0100},
    {K::digit_1,        0x0231, 0x0221, none,   0x7800},
    {K::digit_2,        0x0332, 0x0340, 0x0300, 0x7900},
    {K::digit_3,        0x0433, 0x0423, none,   0x7A00},
    {K::digit_4,        0x0534, 0x0524, none,   0x7B00},
    {K::digit_5,        0x0635, 0x0625, none,   0x7C00},
    {K::digit_6,        0x0736, 0x075E, 0x071E, 0x7D00},
    {K::digit_7,        0x0837, 0x0826, none,   0x7E00},
    {K::digit_8,        0x0938, 0x092A, none,   0x7F00},
    {K::digit_9,        0x0A39, 0x0A28, none,   0x8000},
    {K::digit_0,        0x0B30, 0x0B29, none,   0x8100},
    {K::minus,          0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {K::equals,         0x0D3D, 0x0D2B, none,   0x8300},
    {K::backspace,      0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {K::tab,            0x0F09, 0x0F00, 0x9400, 0xA500},
    {K::q,              0x1071, 0x1051, 0x1011, 0x1000},
    {K::w,              0x1177, 0x1157, 0x1117, 0x1100},
    {K::e,              0x1265, 0x1245, 0x1205, 0x1200},
    {K::r,              0x1372, 0x1352, 0x1312, 0x1300},
    {K::t,              0x1474, 0x1454, 0x1414, 0x1400},
    {K::y,              0x1579, 0x1559, 0x1519, 0x1500},
    {K::u,              0x1675, 0x1655, 0x1615, 0x1600},
    {K::i,              0x1769, 0x1749, 0x1709, 0x1700},
    {K::o,              0x186F, 0x184F, 0x180F, 0x1800},
    {K::p,              0x1970, 0x1950, 0x1910, 0x1900},
    {K::left_bracket,   0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {K::right_bracket,  0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {K::enter,          0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {K::a,              0x1E61, 0x1E41, 0x1E01, 0x1E00},
    {K::s,              0x1F73, 0x1F53, 0x1F13, 0x1F00},
    {K::d,              0x2064, 0x2044, 0x2004, 0x2000},
    {K::f,              0x2166, 0x2146, 0x2106, 0x2100},
    {K::g,              0x2267, 0x2247, 0x2207, 0x2200},
    {K::h,              0x2368, 0x2348, 0x2308, 0x2300},
    {K::j,              0x246A, 0x244A, 0x240A, 0x2400},
    {K::k,              0x256B, 0x254B, 0x250B, 0x2500},
    {K::l,              0x266C, 0x264C, 0x260C, 0x2600},
    {K::semicolon,      0x273B, 0x273A, none,   0x2700},
    {K::quote,          0x2827, 0x2822, none,   0x2800},
    {K::backquote,      0x2960, 0x297E, none,   0x2900},
    {K::backslash,      0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {K::z,              0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    {K::x,              0x2D78, 0x2D58, 0x2D18, 0x2D00},
    {K::c,              0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {K::v,              0x2F76, 0x2F56, 0x2F16, 0x2F00},
    {K::b,              0x3062, 0x3042, 0x3002, 0x3000},
    {K::n,              0x316E, 0x314E, 0x310E, 0x3100},
    {K::m,              0x326D, 0x324D, 0x320D, 0x3200},
    {K::comma,          0x332C, 0x333C, none,   0x3300},
    {K::period,         0x342E, 0x343E, none,   0x3400},
    {K::slash,          0x352F, 0x353F, none,   0x3500},
    {K::space,          0x3920, 0x3920, 0x3920, 0x3920},
    {K::f1,             0x3B00, 0x5400, 0x5E00, 0x6800},
    {K::f2,             0x3C00, 0x5500, 0x5F00, 0x6900},
    {K::f3,             0x3D00, 0x5600, 0x6000, 0x6A00},
    {K::f4,             0x3E00, 0x5700, 0x6100, 0x6B00},
    {K::f5,             0x3F00, 0x5800, 0x6200, 0x6C00},
    {K::f6,             0x4000, 0x5900, 0x6300, 0x6D00},
    {K::f7,             0x4100, 0x5A00, 0x6400, 0x6E00},
    {K::f8,             0x4200, 0x5B00, 0x6500, 0x6F00},
    {K::f9,             0x4300, 0x5C00, 0x6600, 0x7000},
    {K::f10,            0x4400, 0x5D00, 0x6700, 0x7100},
    {K::f11,            0x8500, 0x8700, 0x8900, 0x8B00},
    {K::f12,            0x8600, 0x8800, 0x8A00, 0x8C00},
    {K::home,           0x4700, 0x4700, 0x7700, 0x9700},
    {K::up,             0x4800, 0x4800, 0x8D00, 0x9800},
    {K::page_up,        0x4900, 0x4900, 0x8400, 0x9900},
    {K::left,           0x4B00, 0x4B00, 0x7300, 0x9B00},
    {K::right,          0x4D00, 0x4D00, 0x7400, 0x9D00},
    {K::end,            0x4F00, 0x4F00, 0x7500, 0x9F00},
    {K::down,           0x5000, 0x5000, 0x9100, 0xA000},
    {K::page_down,      0x5100, 0x5100, 0x7600, 0xA100},
    {K::insert,         0x5200, 0x5200, 0x9200, 0xA200},
    {K::del,            0x5300, 0x5300, 0x9300, 0xA300},
    {K::kp_0,           0x5230, 0x5230, 0x9200, none},
    {K::kp_1,           0x4F31, 0x4F31, 0x7500, none},
    {K::kp_2,           0x5032, 0x5032, 0x9100, none},
    {K::kp_3,           0x5133, 0x5133, 0x7600, none},
    {K::kp_4,           0x4B34, 0x4B34, 0x7300, none},
    {K::kp_5,           0x4C35, 0x4C35, 0x8F00, none},
    {K::kp_6,           0x4D36, 0x4D36, 0x7400, none},
    {K::kp_7,           0x4737, 0x4737, 0x7700, none},
    {K::kp_8,           0x4838, 0x4838, 0x8D00, none},
    {K::kp_9,           0x4939, 0x4939, 0x8400, none},
    {K::kp_decimal,     0x532E, 0x532E, 0x9300, none},
    {K::kp_divide,      0x352F, 0x352F, 0x9500, 0xA400},
    {K::kp_multiply,    0x372A, 0x372A, 0x9600, 0x3700},
    {K::kp_minus,       0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {K::kp_plus,        0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {K::kp_enter,       0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    {K::kp_equal,       0x0D3D, 0x0D3D, none,   0x8300},
    {K::kp_separator,   0x332C, 0x332C, none,   0x3300},
    {K::kp_center,      0x4C00, 0x4C00, 0x8F00, none},
    {K::print_screen,   none,   none,   0x7200, none},
    {K::pause,          none,   none,   0x0000, none},
    {K::other,          none,   none,   none,   none},
}};
// clang-format on

constexpr bool rows_in_key_order() {
    // The array's length is fixed at `K::count`, so a row left out does not shorten it: the tail
    // is filled with zeroed rows. Their key has the number 0, which differs from their index, so
    // the loop catches a missing row as well as a misplaced one.
    for (std::size_t index = 0; index < bios_rows.size(); ++index) {
        // If the rows of Q and W were swapped, each would fail here; without the check both keys
        // would silently give each other's words.
        if (static_cast<std::size_t>(bios_rows[index].key) != index) return false;
    }
    return true;
}
// Evaluated by the compiler, so `bios_word` can index without a search or a check at run time. A
// new `PhysicalKey` needs its row inserted at the same position as in the enumeration.
static_assert(rows_in_key_order(), "one BIOS row per key, in key order");

// One character and the key press that types it. `modifiers` is a set of bits (`shift`, `ctrl`),
// with 0 for the bare key.
struct CharRow {
    char character;
    PhysicalKey key;
    std::uint8_t modifiers;
};

// The US layout; the capital letters and the Ctrl bytes of the letters follow from `letter_rows`.
// clang-format off
constexpr auto letter_rows = std::to_array<CharRow>({
    {'a', K::a, 0}, {'b', K::b, 0}, {'c', K::c, 0}, {'d', K::d, 0}, {'e', K::e, 0},
    {'f', K::f, 0}, {'g', K::g, 0}, {'h', K::h, 0}, {'i', K::i, 0}, {'j', K::j, 0},
    {'k', K::k, 0}, {'l', K::l, 0}, {'m', K::m, 0}, {'n', K::n, 0}, {'o', K::o, 0},
    {'p', K::p, 0}, {'q', K::q, 0}, {'r', K::r, 0}, {'s', K::s, 0}, {'t', K::t, 0},
    {'u', K::u, 0}, {'v', K::v, 0}, {'w', K::w, 0}, {'x', K::x, 0}, {'y', K::y, 0},
    {'z', K::z, 0},
});

// Characters that cannot be derived from the letters, and control bytes with a key of their own.
// Byte 9 is Tab and byte 13 is Enter here, replacing the Ctrl-I and Ctrl-M that the letters would
// give. Bytes 8 and 10 have no row and so stay Ctrl-H and Ctrl-J.
constexpr auto other_char_rows = std::to_array<CharRow>({
    {'\x00', K::digit_2, ctrl},        {'\x09', K::tab, 0},
    {'\x0D', K::enter, 0},             {'\x1B', K::esc, 0},
    {'\x1C', K::backslash, ctrl},      {'\x1D', K::right_bracket, ctrl},
    {'\x1E', K::digit_6, ctrl},        {'\x1F', K::minus, ctrl},
    {'\x7F', K::backspace, 0},         {' ', K::space, 0},
    {'1', K::digit_1, 0}, {'!', K::digit_1, shift}, {'2', K::digit_2, 0}, {'@', K::digit_2, shift},
    {'3', K::digit_3, 0}, {'#', K::digit_3, shift}, {'4', K::digit_4, 0}, {'$', K::digit_4, shift},
    {'5', K::digit_5, 0}, {'%', K::digit_5, shift}, {'6', K::digit_6, 0}, {'^', K::digit_6, shift},
    {'7', K::digit_7, 0}, {'&', K::digit_7, shift}, {'8', K::digit_8, 0}, {'*', K::digit_8, shift},
    {'9', K::digit_9, 0}, {'(', K::digit_9, shift}, {'0', K::digit_0, 0}, {')', K::digit_0, shift},
    {'-', K::minus, 0},             {'_', K::minus, shift},
    {'=', K::equals, 0},            {'+', K::equals, shift},
    {'[', K::left_bracket, 0},      {'{', K::left_bracket, shift},
    {']', K::right_bracket, 0},     {'}', K::right_bracket, shift},
    {';', K::semicolon, 0},         {':', K::semicolon, shift},
    {'\'', K::quote, 0},            {'"', K::quote, shift},
    {'`', K::backquote, 0},         {'~', K::backquote, shift},
    {'\\', K::backslash, 0},        {'|', K::backslash, shift},
    {',', K::comma, 0},             {'<', K::comma, shift},
    {'.', K::period, 0},            {'>', K::period, shift},
    {'/', K::slash, 0},             {'?', K::slash, shift},
});
// clang-format on

constexpr std::array<std::optional<Press>, 128> ascii_index = [] {
    // Starts with all slots empty. The two lists together fill every one of the 128, so an ASCII
    // code always finds a press.
    std::array<std::optional<Press>, 128> index{};
    // The letters must come first: the second loop overwrites slots 9 and 13, and with the loops
    // exchanged Tab and Enter would turn into Ctrl-I and Ctrl-M.
    for (const CharRow& row : letter_rows) {
        auto lower = static_cast<std::size_t>(row.character);
        // One row fills three slots. For 'a' (0x61) these are 0x61 for the bare key, 0x41 ('A')
        // for Shift and 0x01 for Ctrl.
        index[lower] = Press{row.key, 0};
        index[lower - 0x20] = Press{row.key, shift};
        // Keeping the low five bits turns 'a' to 'z' into 1 to 26, so the letters never touch slot
        // 0 or slots 27 to 31, which the other rows supply.
        index[lower & 0x1F] = Press{row.key, ctrl};
    }
    for (const CharRow& row : other_char_rows) {
        // The characters in the table go no higher than 0x7F, so the conversion from `char` gives
        // a valid index even where `char` is signed. A row above that would break this.
        index[static_cast<std::size_t>(row.character)] = Press{row.key, row.modifiers};
    }
    return index;
}();

// The last byte of an escape sequence and the key it names. `modifiers` holds only what the byte
// itself implies, such as Shift for `CSI Z`; modifiers sent as a parameter are not considered in
// these tables.
struct FinalRow {
    char final_byte;
    PhysicalKey key;
    std::uint8_t modifiers;
};

// CSI finals: xterm, VT220, the Linux console (G, the keypad centre) and rxvt (a-d, Shift with
// the arrows). `CSI P` is F1 (kitty, libvterm) though the Linux console sends it for Pause.
// clang-format off
constexpr auto csi_final_rows = std::to_array<FinalRow>({
    {'A', K::up, 0},    {'B', K::down, 0},  {'C', K::right, 0},  {'D', K::left, 0},
    {'H', K::home, 0},  {'F', K::end, 0},   {'E', K::kp_center, 0}, {'G', K::kp_center, 0},
    {'P', K::f1, 0},    {'Q', K::f2, 0},    {'R', K::f3, 0},     {'S', K::f4, 0},
    {'Z', K::tab, shift},
    {'a', K::up, shift}, {'b', K::down, shift}, {'c', K::right, shift}, {'d', K::left, shift},
});

// SS3 finals: cursor keys in DECCKM, F1-F4, rxvt's Ctrl-arrows (a-d), the keypad in application
// mode (DECKPAM).
constexpr auto ss3_final_rows = std::to_array<FinalRow>({
    {'A', K::up, 0},    {'B', K::down, 0},  {'C', K::right, 0},  {'D', K::left, 0},
    {'H', K::home, 0},  {'F', K::end, 0},   {'E', K::kp_center, 0},
    {'P', K::f1, 0},    {'Q', K::f2, 0},    {'R', K::f3, 0},     {'S', K::f4, 0},
    {'a', K::up, ctrl}, {'b', K::down, ctrl}, {'c', K::right, ctrl}, {'d', K::left, ctrl},
    {'p', K::kp_0, 0},  {'q', K::kp_1, 0},  {'r', K::kp_2, 0},   {'s', K::kp_3, 0},
    {'t', K::kp_4, 0},  {'u', K::kp_5, 0},  {'v', K::kp_6, 0},   {'w', K::kp_7, 0},
    {'x', K::kp_8, 0},  {'y', K::kp_9, 0},
    {'M', K::kp_enter, 0}, {'j', K::kp_multiply, 0}, {'k', K::kp_plus, 0},
    {'l', K::kp_separator, 0}, {'m', K::kp_minus, 0}, {'n', K::kp_decimal, 0},
    {'o', K::kp_divide, 0}, {'X', K::kp_equal, 0},
});
// clang-format on

struct NumberRow {
    // Both ends belong to the range, and a single number has `first` equal to `last`. The ranges
    // within a table do not overlap, so the order of the rows does not affect the result.
    std::int32_t first;
    std::int32_t last;
    // `K::other` marks a number that is known but has no PC code. The lookup then still returns a
    // press, for which `bios_word` gives nothing, while an unknown number returns no press at all.
    PhysicalKey key;
    std::uint8_t modifiers;
};

// CSI n ~: VT220 editing keys (1 Find = Home, 4 Select = End), xterm and rxvt (7 Home, 8 End),
// F1-F5 of old xterm and rxvt (11-15). 23 and 24 are F11 and F12, though the Linux console and
// rxvt send them for Shift-F1 and Shift-F2; 25 to 34 are their Shift-F3 to Shift-F10.
// clang-format off
constexpr auto tilde_rows = std::to_array<NumberRow>({
    {1, 1, K::home, 0},    {2, 2, K::insert, 0},  {3, 3, K::del, 0},     {4, 4, K::end, 0},
    {5, 5, K::page_up, 0}, {6, 6, K::page_down, 0}, {7, 7, K::home, 0},  {8, 8, K::end, 0},
    {11, 11, K::f1, 0},  {12, 12, K::f2, 0},  {13, 13, K::f3, 0},  {14, 14, K::f4, 0},
    {15, 15, K::f5, 0},  {17, 17, K::f6, 0},  {18, 18, K::f7, 0},  {19, 19, K::f8, 0},
    {20, 20, K::f9, 0},  {21, 21, K::f10, 0}, {23, 23, K::f11, 0}, {24, 24, K::f12, 0},
    {25, 25, K::f3, shift}, {26, 26, K::f4, shift}, {28, 28, K::f5, shift},
    {29, 29, K::f6, shift}, {31, 31, K::f7, shift}, {32, 32, K::f8, shift},
    {33, 33, K::f9, shift}, {34, 34, K::f10, shift},
});

// kitty key codes that are not characters. F13-F35, the media keys, Menu, the lock and modifier
// keys are keys that go down without a PC code.
constexpr auto kitty_rows = std::to_array<NumberRow>({
    {27, 27, K::esc, 0},   {13, 13, K::enter, 0},  {9, 9, K::tab, 0},  {127, 127, K::backspace, 0},
    {57358, 57360, K::other, 0},        // Caps Lock, Scroll Lock, Num Lock
    {57361, 57361, K::print_screen, 0},
    {57362, 57362, K::pause, 0},
    {57363, 57363, K::other, 0},        // Menu
    {57376, 57398, K::other, 0},        // F13-F35
    {57399, 57399, K::kp_0, 0}, {57400, 57400, K::kp_1, 0}, {57401, 57401, K::kp_2, 0},
    {57402, 57402, K::kp_3, 0}, {57403, 57403, K::kp_4, 0}, {57404, 57404, K::kp_5, 0},
    {57405, 57405, K::kp_6, 0}, {57406, 57406, K::kp_7, 0}, {57407, 57407, K::kp_8, 0},
    {57408, 57408, K::kp_9, 0},
    {57409, 57409, K::kp_decimal, 0},  {57410, 57410, K::kp_divide, 0},
    {57411, 57411, K::kp_multiply, 0}, {57412, 57412, K::kp_minus, 0},
    {57413, 57413, K::kp_plus, 0},     {57414, 57414, K::kp_enter, 0},
    {57415, 57415, K::kp_equal, 0},    {57416, 57416, K::kp_separator, 0},
    {57417, 57417, K::left, 0},  {57418, 57418, K::right, 0},
    {57419, 57419, K::up, 0},    {57420, 57420, K::down, 0},
    {57421, 57421, K::page_up, 0}, {57422, 57422, K::page_down, 0},
    {57423, 57423, K::home, 0},  {57424, 57424, K::end, 0},
    {57425, 57425, K::insert, 0}, {57426, 57426, K::del, 0},
    {57427, 57427, K::kp_center, 0},    // keypad Begin
    {57428, 57440, K::other, 0},        // media keys
    {57441, 57454, K::other, 0},        // Shift, Ctrl, Alt, Super, Hyper, Meta, ISO level 3 and 5
});
// clang-format on

struct CapabilityRow {
    // Views a string literal, which lives as long as the program, so copies of the view stay
    // valid.
    std::string_view name;
    PhysicalKey key;
};

// The terminfo capabilities of the keys whose strings differ between terminals.
// clang-format off
constexpr auto capability_rows = std::to_array<CapabilityRow>({
    {"kdch1", K::del},    {"kich1", K::insert},   {"khome", K::home},   {"kend", K::end},
    {"kpp", K::page_up},  {"knp", K::page_down},
    {"kcuu1", K::up},     {"kcud1", K::down},     {"kcub1", K::left},   {"kcuf1", K::right},
    {"kf1", K::f1},   {"kf2", K::f2},   {"kf3", K::f3},   {"kf4", K::f4},   {"kf5", K::f5},
    {"kf6", K::f6},   {"kf7", K::f7},   {"kf8", K::f8},   {"kf9", K::f9},   {"kf10", K::f10},
    {"kf11", K::f11}, {"kf12", K::f12},
});
// clang-format on

constexpr auto capability_names = [] {
    // Takes its length from `capability_rows`, so a capability added there appears in the list of
    // names as well, in the same order.
    std::array<std::string_view, capability_rows.size()> names{};
    for (std::size_t index = 0; index < names.size(); ++index)
        names[index] = capability_rows[index].name;
    return names;
}();

// Linear search in which the first match wins, so a second row for the same byte would never be
// reached. Case matters: `CSI A` is Up, `CSI a` is Shift-Up. The size is a template parameter
// because the tables differ in length.
template <std::size_t size>
std::optional<Press> find_final(const std::array<FinalRow, size>& rows, char final_byte) {
    for (const FinalRow& row : rows) {
        if (row.final_byte == final_byte) return Press{row.key, row.modifiers};
    }
    return std::nullopt;
}

// Finds the range that holds the number. In the kitty table 57380 lies between 57376 and 57398 and
// gives `K::other`. Zero, negative numbers and gaps between the ranges give nothing.
template <std::size_t size>
std::optional<Press> find_number(const std::array<NumberRow, size>& rows, std::int32_t number) {
    for (const NumberRow& row : rows) {
        if (number >= row.first && number <= row.last) return Press{row.key, row.modifiers};
    }
    return std::nullopt;
}

}  // namespace

// Turns a press into its BIOS word by picking one column of the key's row. The key must be a real
// one, below `K::count`, as the index is not checked. An empty result means the combination has no
// code. Ctrl-Pause is a result that holds the value 0, so callers must test the optional and not
// the word.
std::optional<std::uint16_t> bios_word(Press press) {
    const BiosRow& row = bios_rows[static_cast<std::size_t>(press.key)];
    std::uint32_t word = row.normal;
    // Only the strongest modifier chooses the column. Ctrl-Shift-A gives 0x1E01 and Alt-Ctrl-A
    // gives 0x1E00. There is no second try: Alt-Ctrl with keypad 1 gives nothing, although Ctrl
    // alone gives 0x7500. Other modifier bits have no effect.
    if ((press.modifiers & alt) != 0) {
        word = row.with_alt;
    } else if ((press.modifiers & ctrl) != 0) {
        word = row.with_ctrl;
    } else if ((press.modifiers & shift) != 0) {
        word = row.shifted;
    }
    // Must come before the narrowing below: `none` is 0x10000, which cut to 16 bits becomes 0, the
    // break code.
    if (word == none) return std::nullopt;
    return static_cast<std::uint16_t>(word);
}

// Asks about the key and not about a character, so the answer is the same with any modifiers.
// Digits, punctuation and `K::other` are not letters.
bool is_letter(PhysicalKey key) {
    for (const CharRow& row : letter_rows) {
        if (row.key == key) return true;
    }
    return false;
}

// Gives the US-layout press for a character or control byte: 'A' is the A key with Shift, 0x1F is
// Ctrl-Minus. Byte 0x7F is plain Backspace here, whatever the terminal's erase byte is.
std::optional<Press> ascii_press(char32_t code) {
    // `char32_t` is unsigned, so this one comparison guards the index from both sides. Codes from
    // 128 up, such as 0xE9, have no press.
    if (code >= ascii_index.size()) return std::nullopt;
    return ascii_index[code];
}

// `R` gives F3 even though a cursor report ends in the same byte, so the caller has to tell the
// two apart. `~` and `u` are not in the table: with them the key is in the number, which
// `tilde_press` and `kitty_functional_press` look up.
std::optional<Press> csi_final_press(char final_byte) {
    return find_final(csi_final_rows, final_byte);
}

// Kept apart from the CSI finals because the same byte can mean another press: `a` is Ctrl-Up here
// and Shift-Up there. `M` gives the keypad's Enter, whose word differs from the main Enter's only
// with Alt: 0xA600 against 0x1C00.
std::optional<Press> ss3_final_press(char final_byte) {
    return find_final(ss3_final_rows, final_byte);
}

// Takes the first parameter of `CSI n ~`. The numbers 16, 22, 27 and 30 have no row and give
// nothing; 27 is the one that opens the modifyOtherKeys form, as in `CSI 27;5;104~`, where the key
// is in the third parameter.
std::optional<Press> tilde_press(std::int32_t number) {
    return find_number(tilde_rows, number);
}

// Codes of ordinary characters, such as 97 for 'a', give nothing here; `ascii_press` covers those
// in the ASCII range. The four low codes 9, 13, 27 and 127 are in both and name the same keys.
std::optional<Press> kitty_functional_press(std::int32_t code) {
    return find_number(kitty_rows, code);
}

// The name must match exactly, including case. The press never carries modifiers, because the
// listed capabilities are those of bare keys; an unknown name gives nothing.
std::optional<Press> capability_press(std::string_view name) {
    for (const CapabilityRow& row : capability_rows) {
        if (row.name == name) return Press{row.key, 0};
    }
    return std::nullopt;
}

// The span points into a constant array that lasts as long as the program, so the caller may keep
// it. Every name in it is one that `capability_press` recognises.
std::span<const std::string_view> key_capabilities() {
    return capability_names;
}

}  // namespace zentu::host::key_tables
