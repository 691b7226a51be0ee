#pragma once
/// The key mapper's data, private to key_mapper.cpp: the codes the PC keyboard gives for
/// each key and modifier, the terminal forms (bytes, final bytes, numbers, kitty codes) that name
/// each key, and the terminfo capabilities that hold a key's string.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zentu::host::key_tables {

/// A key of the US 101-key PC keyboard, in scan code order. The grey cursor keys and their keypad
/// counterparts are apart; `other` is a key that gives no code of its own (Shift, Ctrl, Alt, the
/// lock keys, keys the PC keyboard does not have).
// clang-format off
enum class PhysicalKey : std::uint8_t {
    esc, digit_1, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9, digit_0,
    minus, equals, backspace, tab,
    q, w, e, r, t, y, u, i, o, p, left_bracket, right_bracket, enter,
    a, s, d, f, g, h, j, k, l, semicolon, quote, backquote, backslash,
    z, x, c, v, b, n, m, comma, period, slash, space,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, page_up, left, right, end, down, page_down, insert, del,
    kp_0, kp_1, kp_2, kp_3, kp_4, kp_5, kp_6, kp_7, kp_8, kp_9,
    kp_decimal, kp_divide, kp_multiply, kp_minus, kp_plus, kp_enter, kp_equal, kp_separator,
    kp_center, print_screen, pause, other,
    count,
};
// clang-format on

/// Modifier bits, as the xterm parameter m - 1 carries them.
inline constexpr std::uint8_t shift = 1;
inline constexpr std::uint8_t alt = 2;
inline constexpr std::uint8_t ctrl = 4;

/// A key going down with the modifiers held.
struct Press {
    PhysicalKey key = PhysicalKey::other;
    std::uint8_t modifiers = 0;
};

/// The BIOS keyboard word (scan code << 8 | character code) of `press`, Alt taking precedence
/// over Ctrl and Ctrl over Shift; empty when the PC gives no code for the combination.
std::optional<std::uint16_t> bios_word(Press press);

/// A letter key, which Caps Lock shifts.
bool is_letter(PhysicalKey key);

/// The key and Shift that give the ASCII byte (0x00 to 0x7F) on a US keyboard: a C0 byte is the
/// Ctrl combination that sends it (0x08 is Ctrl-H), 0x7F is Backspace.
std::optional<Press> ascii_press(char32_t code);

/// The key of `CSI [1;m] <final>`.
std::optional<Press> csi_final_press(char final_byte);
/// The key of `SS3 [m] <final>`.
std::optional<Press> ss3_final_press(char final_byte);
/// The key of `CSI <number> ~` (and of rxvt's `$ ^ @` finals).
std::optional<Press> tilde_press(std::int32_t number);
/// The key of a kitty key code that is not a character: Esc, Enter, Tab, Backspace and the
/// functional keys of the private use area.
std::optional<Press> kitty_functional_press(std::int32_t code);

/// The key whose string the terminfo capability `name` holds (kdch1 is Del).
std::optional<Press> capability_press(std::string_view name);
/// Every capability that `capability_press` knows, in table order.
std::span<const std::string_view> key_capabilities();

}  // namespace zentu::host::key_tables
