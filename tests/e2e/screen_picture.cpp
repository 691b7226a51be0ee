/*
 * Turns the cells of a test terminal into SVG text, and runs the program far enough to picture its
 * first screen. The drawing goes over the grid twice, first for background rectangles and then for
 * text, and adds the cursor last, because SVG paints later elements over earlier ones.
 * Neighbouring cells that look alike are merged into one element. Rows and columns count from 1
 * while pixels count from 0, hence the subtractions of 1. The output depends on the terminal's
 * state alone, so equal screens give equal bytes.
 */
#include "screen_picture.hpp"

#include <cstdio>
#include <stdexcept>

#include "dialogue_steps.hpp"
#include "dialogue_texts.hpp"
#include "work_dir.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

constexpr int cell_width_px = 10;
constexpr int cell_height_px = 20;
// Measured down from the top of the cell, as SVG places text by its baseline: row 1 is written at
// y = 15, row 2 at y = 35.
constexpr int baseline_px = 15;
constexpr int font_size_px = 16;
/// The colours of cells the program never drew: the VGA's light grey on black.
constexpr Rgb default_foreground{0xAA, 0xAA, 0xAA};
constexpr Rgb default_background{0x00, 0x00, 0x00};

std::string hex(Rgb colour) {
    // Room for the hash sign, six digits and the closing zero, which is exact for byte-sized
    // components.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
    return text;
}

/// The cell colour as 24-bit colour: the program draws the VGA palette itself under
/// COLORTERM=truecolor, so an indexed colour is not expected and shows as the default.
Rgb rgb_of(const CellColour& colour, Rgb fallback) {
    return colour.kind == CellColour::Kind::rgb ? colour.rgb : fallback;
}

// Only these three characters are replaced, since the glyphs go into element content and never
// into a quoted attribute.
void append_escaped(std::string& out, char32_t glyph) {
    switch (glyph) {
        case U'&':
            out += "&amp;";
            return;
        case U'<':
            out += "&lt;";
            return;
        case U'>':
            out += "&gt;";
            return;
        default:
            append_utf8(out, glyph);
    }
}

// Glyph 0 counts as blank too. Blank cells get no text element, but the background pass still
// paints them.
bool blank(char32_t glyph) {
    return glyph == U' ' || glyph == U'\u00A0' || glyph == 0;
}

}  // namespace

std::string screen_svg(const PtyScreen& terminal) {
    const int width = terminal.columns() * cell_width_px;
    const int height = terminal.rows() * cell_height_px;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "\" font-family=\"'DejaVu Sans Mono', 'Liberation Mono', monospace\" "
                      "font-size=\"" +
                      std::to_string(font_size_px) + "\">\n";
    // Backgrounds: one rectangle per run of cells of one colour.
    for (int row = 1; row <= terminal.rows(); ++row) {
        int column = 1;
        while (column <= terminal.columns()) {
            const Rgb colour = rgb_of(terminal.cell(row, column).background, default_background);
            int end = column + 1;
            // The bound is tested before the cell is read, so no column past the last one is asked
            // for. `end` stops one past the run: a row of 80 equal cells ends at 81 and gives a
            // single rectangle 800 pixels wide.
            while (end <= terminal.columns() &&
                   rgb_of(terminal.cell(row, end).background, default_background) == colour)
                ++end;
            svg += "<rect x=\"" + std::to_string((column - 1) * cell_width_px) + "\" y=\"" +
                   std::to_string((row - 1) * cell_height_px) + "\" width=\"" +
                   std::to_string((end - column) * cell_width_px) + "\" height=\"" +
                   std::to_string(cell_height_px) + "\" fill=\"" + hex(colour) + "\"/>\n";
            column = end;
        }
    }
    // Text: one element per run of non-blank cells of one colour and weight, stretched to its
    // cells so that the grid holds whatever font draws it.
    for (int row = 1; row <= terminal.rows(); ++row) {
        int column = 1;
        while (column <= terminal.columns()) {
            const CellView first = terminal.cell(row, column);
            if (blank(first.glyph)) {
                ++column;
                continue;
            }
            const Rgb colour = rgb_of(first.foreground, default_foreground);
            std::string text;
            // Starts at the first cell itself, which matches its own colour and weight, so each
            // run holds at least one glyph and the outer loop moves on.
            int end = column;
            while (end <= terminal.columns()) {
                const CellView cell = terminal.cell(row, end);
                if (blank(cell.glyph) || cell.bold != first.bold ||
                    !(rgb_of(cell.foreground, default_foreground) == colour))
                    break;
                append_escaped(text, cell.glyph);
                ++end;
            }
            // The length is fixed from the cell count, not the font: a run over columns 3 to 8
            // starts at x = 20 and is stretched to 60 pixels.
            svg += "<text x=\"" + std::to_string((column - 1) * cell_width_px) + "\" y=\"" +
                   std::to_string((row - 1) * cell_height_px + baseline_px) + "\" textLength=\"" +
                   std::to_string((end - column) * cell_width_px) +
                   "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" + hex(colour) + "\"" +
                   (first.bold ? " font-weight=\"bold\"" : "") + ">" + text + "</text>\n";
            column = end;
        }
    }
    if (terminal.cursor_visible()) {
        const Position cursor = terminal.cursor();
        const Rgb colour =
            rgb_of(terminal.cell(cursor.row, cursor.column).foreground, default_foreground);
        svg += "<rect x=\"" + std::to_string((cursor.column - 1) * cell_width_px) + "\" y=\"" +
               std::to_string(cursor.row * cell_height_px - 3) + "\" width=\"" +
               std::to_string(cell_width_px) + "\" height=\"2\" fill=\"" + hex(colour) + "\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

std::string first_screen_svg() {
    // Declared before the terminal so that it is destroyed after it, also when an exception leaves
    // the function.
    const WorkDir directory;
    PtyScreen terminal(25, 80);
    terminal.start(
        zentu_child(directory, {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}));
    if (!wait_for_text_at(terminal, 5, 3, texts::input_prompt, {5, 46}))
        throw std::runtime_error("the input prompt did not come:\n" + terminal.dump());
    terminal.settle();
    // Drawn before Enter is typed, because the program's answer would change the screen.
    std::string svg = screen_svg(terminal);
    // Enter at the empty prompt is the normal way out; any exit code but 0 discards the picture
    // already drawn.
    type(terminal, {"\r"});
    if (terminal.wait_for_exit() != 0)
        throw std::runtime_error("the program did not end as asked:\n" + terminal.dump());
    return svg;
}

}  // namespace zentu::e2e
