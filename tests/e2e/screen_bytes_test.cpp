// How many bytes the terminal receives for a full redraw and for one character. Recorded, not
// timed: the only bound is on the byte count of a one-character write.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "driver_script.hpp"
#include "pty_vterm.hpp"

namespace zentu::e2e {
namespace {

/// Row `row` of a screen of varied printable characters.
std::string varied_row(int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column)
        text += static_cast<char>('!' + (row * 7 + column) % 90);
    return text;
}

/// 25 rows of varied characters, yellow on blue.
std::string full_screen_script() {
    std::string script = "color 14 1\ncls\n";
    for (int row = 1; row <= 25; ++row) {
        std::string text = varied_row(row);
        for (std::size_t at = 0; (at = text.find_first_of("\\\"", at)) != std::string::npos;
             at += 2)
            text.insert(at, 1, '\\');
        script += "locate " + std::to_string(row) + " 1\ntext \"" + text + "\"\n";
    }
    return script;
}

/// The bytes the child wrote between its first two bells: the script rings the bell (which changes
/// no cell and moves no cursor) right before and right after the operation to be counted.
std::size_t bytes_between_bells(const PtyScreen& terminal) {
    const std::string& bytes = terminal.output();
    const std::size_t first = bytes.find('\a');
    const std::size_t second = bytes.find('\a', first + 1);
    EXPECT_NE(second, std::string::npos) << "two bells expected";
    return second == std::string::npos ? 0 : second - first - 1;
}

std::size_t bytes_of_operation(const std::string& script_text) {
    const DriverScript script(script_text);
    PtyScreen terminal;
    terminal.start(script.child());
    EXPECT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    return bytes_between_bells(terminal);
}

/// A full screen of text drawn again after the terminal grew by a row.
std::size_t bytes_of_redraw_after_resize() {
    const DriverScript script(full_screen_script() + "wait_rows 26\nbeep\ntext \"x\"\nbeep\n");
    PtyScreen terminal;
    terminal.start(script.child());
    EXPECT_TRUE(terminal.wait_for_text(varied_row(25)));
    terminal.resize(26, 80);
    EXPECT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    return bytes_between_bells(terminal);
}

void record(const char* name, std::size_t bytes) {
    ::testing::Test::RecordProperty(name, static_cast<int>(bytes));
    std::cout << name << ": " << bytes << " bytes\n";
}

TEST(ScreenBytes, FullRedrawAndOneCharacter) {
    const std::size_t clear = bytes_of_operation("color 14 1\nbeep\ncls\nbeep\n");
    const std::size_t redraw = bytes_of_redraw_after_resize();
    const std::size_t at_cursor = bytes_of_operation("color 14 1\ncls\nbeep\ntext \"x\"\nbeep\n");
    const std::size_t after_locate =
        bytes_of_operation("color 14 1\ncls\nlocate 12 40\nbeep\ntext \"x\"\nbeep\n");

    record("clear_80x25", clear);
    record("full_80x25_text_redraw_after_resize", redraw);
    record("one_character_at_the_cursor", at_cursor);
    record("one_character_after_a_cursor_placement", after_locate);
    EXPECT_GT(redraw, 2000u) << "every cell is drawn again";
    for (std::size_t bytes : {at_cursor, after_locate}) {
        EXPECT_GT(bytes, 0u);
        EXPECT_LT(bytes, 40u);
    }
}

}  // namespace
}  // namespace zentu::e2e
