#pragma once
/// The console state shared by the screen, the keyboard's line editor and the reports.

#include <cstdint>

#include "host/screen/display.hpp"

namespace zentu::console {

struct ConsoleState {
    int cursor_row = 1;     ///< 1 to 25
    int cursor_column = 1;  ///< 1 to 81; 81 is the pending wrap after a character in column 80
    std::uint8_t text_attribute = 0x07;
    std::uint8_t fill_attribute = 0x07;
    int foreground = 7;
    int background = 0;
    int border = 0;
    bool key_labels = false;    ///< switched only by the line editor's Ctrl-T
    bool printer_echo = false;  ///< switched only by the Ctrl-PrtSc system key
    bool cursor_shown =
        true;  ///< false from the first screen clear on, except while the editor waits
    host::CursorShape cursor_shape = host::CursorShape::start;
};

/// The attribute byte of a colour pair: fg modulo 16 in bits 0-3, bg modulo 8 in bits 4-6, bit 7
/// set for fg of 16 or more (blinking).
constexpr std::uint8_t attribute_of(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                     (foreground >= 16 ? 0x80 : 0));
}

}  // namespace zentu::console
