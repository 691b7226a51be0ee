#pragma once
/// A picture of the program's first screen (the banner and the input prompt) as the test
/// terminal holds it: 80 x 25 cells in SVG, VGA colours, the code page 437 glyphs as Unicode.

#include <string>

#include "pty_vterm.hpp"

namespace zentu::e2e {

/// The cells of `terminal` as an SVG picture, one 10 x 20 pixel cell per character, the cursor
/// drawn as the underline it is in overwrite mode.
std::string screen_svg(const PtyScreen& terminal);

/// Runs the real program on a 25 x 80 test terminal with 24-bit colour and returns the picture
/// of its first screen; the program is then told to quit. Throws when the screen does not come.
std::string first_screen_svg();

}  // namespace zentu::e2e
