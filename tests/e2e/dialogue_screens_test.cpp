// The whole dialogue of the real program on a terminal: every screen text at its row and column in
// yellow on blue (or in no colour at all under NO_COLOR), a refused name and the screen drawn
// again, the conversion under the new name, and the roads that quit without converting.

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue_steps.hpp"
#include "dialogue_texts.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

/// The colours a screen is expected in: the PC colours as ANSI colours, or none at all.
struct Colours {
    bool coloured = true;
    CellColour of(int pc) const {
        return coloured ? pc_colour(pc, ColourKind::ansi16) : CellColour{};
    }
};

/// Sixty lines with spaces in them, CR LF ended: one page break is inserted after line 58.
std::string sixty_lines() {
    std::string text;
    for (int line = 1; line <= 60; ++line) text += " line " + std::to_string(line) + " of  60 \r\n";
    return text;
}

/// What the conversion makes of `sixty_lines`, packed or not.
std::string sixty_lines_converted(bool packed) {
    std::string text;
    for (int line = 1; line <= 60; ++line) {
        if (line == 59) text += "\f\r\n";
        text += packed ? "line" + std::to_string(line) + "of60\r\n"
                       : " line " + std::to_string(line) + " of  60 \r\n";
    }
    return text + "\f\r\n";
}

/// Fails for every cell whose background is not `expected(row, column)`, reporting the first few.
template <typename Expected>
void expect_backgrounds(const PtyScreen& terminal, Expected expected) {
    int wrong = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const CellColour actual = terminal.cell(row, column).background;
            if (actual != expected(row, column) && ++wrong <= 5)
                ADD_FAILURE() << "background at " << row << "," << column << ": "
                              << describe(actual) << ", expected "
                              << describe(expected(row, column));
        }
    EXPECT_EQ(wrong, 0) << terminal.dump();
}

/// Expects the foreground `colour` on the cells of `row` from `first` to `last`.
void expect_foreground(const PtyScreen& terminal, int row, int first, int last,
                       const CellColour& colour) {
    for (int column = first; column <= last; ++column) {
        const CellColour actual = terminal.cell(row, column).foreground;
        if (actual != colour) {
            ADD_FAILURE() << "foreground at " << row << "," << column << ": " << describe(actual)
                          << ", expected " << describe(colour);
            return;
        }
    }
}

/// Every colour parameter of the select-graphic-rendition sequences in `bytes`.
std::vector<int> colour_parameters(const std::string& bytes) {
    std::vector<int> colours;
    const std::regex sgr("\x1b\\[([0-9;:]*)m");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), sgr);
         it != std::sregex_iterator(); ++it) {
        std::stringstream list((*it)[1].str());
        std::string parameter;
        while (std::getline(list, parameter, ';')) {
            const int value = parameter.empty() ? 0 : std::stoi(parameter);
            if ((value >= 30 && value <= 49) || (value >= 90 && value <= 107))
                colours.push_back(value);
        }
    }
    return colours;
}

/// The goodbye line and what the end leaves: row 23 in two colours, the cursor below it, the
/// terminal as it was found.
void expect_goodbye(const PtyScreen& terminal, const Colours& colours, const termios& before) {
    EXPECT_EQ(terminal.trimmed_row(23), "   " + std::string(texts::goodbye));
    EXPECT_EQ(text_at(terminal, 23, 4, 21), texts::goodbye);
    expect_foreground(terminal, 23, 4, 24, colours.of(14));
    expect_foreground(terminal, 23, 25, 80, colours.of(7));
    for (int column = 1; column <= 80; ++column) {
        const CellColour expected = colours.of(column <= 24 ? 1 : 0);
        EXPECT_EQ(terminal.cell(23, column).background, expected) << "row 23, column " << column;
    }
    EXPECT_EQ(terminal.trimmed_row(24), "");
    EXPECT_EQ(terminal.cursor(), (Position{24, 1}));
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_TRUE(same_settings(before, terminal.settings()));
}

TEST(DialogueScreens, ConversionShowsEveryTextInPlace) {
    struct Case {
        const char* name;
        Environment environment;
        bool coloured;
        bool key_ends_pause;  ///< the refusal's pause is ended by the next name's first letter
        const char* menu_key;
        bool packed;
    };
    const Case cases[] = {
        {"start, the pause runs out", {}, true, false, "S", false},
        {"pack, a key ends the pause", {}, true, true, "p", true},
        {"NO_COLOR, start", {{"NO_COLOR", "1"}}, false, true, "s", false},
        {"NO_COLOR, pack", {{"NO_COLOR", "1"}}, false, false, "P", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Colours colours{c.coloured};
        const WorkDir directory;
        directory.write("in.txt", sixty_lines());
        PtyScreen terminal;
        const termios before = terminal.settings();
        terminal.start(zentu_child(directory, c.environment));

        // The input screen: all blue, the banner on row 2, the prompt on row 5 from column 3.
        ASSERT_TRUE(wait_for_text_at(terminal, 5, 3, texts::input_prompt, {5, 46}))
            << terminal.dump();
        EXPECT_EQ(terminal.trimmed_row(2), texts::banner);
        EXPECT_EQ(terminal.row_text(5),
                  "  " + std::string(texts::input_prompt) + std::string(80 - 45, ' '));
        for (int row : {1, 3, 4, 6, 9, 24, 25}) EXPECT_EQ(terminal.trimmed_row(row), "") << row;
        expect_backgrounds(terminal, [&](int, int) { return colours.of(1); });
        expect_foreground(terminal, 2, 1, 67, colours.of(14));
        expect_foreground(terminal, 5, 3, 45, colours.of(14));
        EXPECT_TRUE(terminal.cursor_visible());

        // A missing name: typed from column 46, refused on row 9, and no file left behind.
        type(terminal, {"missing.txt\r"});
        ASSERT_TRUE(wait_for_text_at(terminal, 9, 4, texts::refusal)) << terminal.dump();
        EXPECT_EQ(text_at(terminal, 5, 46, 12), "missing.txt ");
        EXPECT_EQ(terminal.trimmed_row(9), "   " + std::string(texts::refusal));
        expect_foreground(terminal, 9, 4, 58, colours.of(14));
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"in.txt"});

        // After the pause the whole input screen comes again, the refusal line gone.
        std::string name = "in.txt";
        if (c.key_ends_pause) {
            type(terminal, {"i"});
            name = "n.txt";
        }
        const Position typing_at = {5, c.key_ends_pause ? 47 : 46};
        ASSERT_TRUE(terminal.wait_until([&](const PtyScreen& screen) {
            return screen.trimmed_row(9).empty() && screen.cursor() == typing_at &&
                   text_at(screen, 5, 3, texts::input_prompt.size()) == texts::input_prompt;
        })) << terminal.dump();
        EXPECT_EQ(terminal.trimmed_row(2), texts::banner);
        EXPECT_EQ(terminal.row_text(5), "  " + std::string(texts::input_prompt) +
                                            (c.key_ends_pause ? "i" : " ") +
                                            std::string(80 - 46, ' '));
        type(terminal, {name + "\r"});

        // The new name: its prompt on row 9 from column 4, typing from column 62.
        ASSERT_TRUE(wait_for_text_at(terminal, 9, 4, texts::new_name_prompt, {9, 62}))
            << terminal.dump();
        EXPECT_EQ(terminal.trimmed_row(5), "  " + std::string(texts::input_prompt) + "in.txt");
        expect_foreground(terminal, 9, 4, 61, colours.of(14));
        type(terminal, {"out.txt\r"});

        // The menu on row 11 from column 4; the cursor is hidden while the keys are polled.
        ASSERT_TRUE(wait_for_text_at(terminal, 11, 4, texts::menu)) << terminal.dump();
        EXPECT_EQ(terminal.trimmed_row(9), "   " + std::string(texts::new_name_prompt) + "out.txt");
        EXPECT_EQ(terminal.trimmed_row(11), "   " + std::string(texts::menu));
        EXPECT_TRUE(terminal.wait_until([](const PtyScreen& screen) {
            return !screen.cursor_visible();
        })) << "the cursor stays shown at the menu";
        type(terminal, {c.menu_key});
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

        if (c.packed) {
            EXPECT_EQ(terminal.trimmed_row(11),
                      "   " + std::string(texts::packing) + "art    [Q]uit/abort");
            EXPECT_EQ(text_at(terminal, 11, 36, 19), "art    [Q]uit/abort");
        } else {
            EXPECT_EQ(terminal.trimmed_row(11), "   " + std::string(texts::menu));
        }
        EXPECT_EQ(terminal.trimmed_row(13), "   Converting in.txt to include form feeds");
        EXPECT_EQ(text_at(terminal, 13, 4, 11), texts::progress_start);
        EXPECT_EQ(terminal.trimmed_row(15), std::string(15, ' ') + std::string(texts::completed));
        EXPECT_EQ(text_at(terminal, 15, 16, 10), texts::completed);
        for (int row : {10, 12, 14, 16, 22, 25}) EXPECT_EQ(terminal.trimmed_row(row), "") << row;
        expect_foreground(terminal, 11, 4, 54, colours.of(14));
        expect_foreground(terminal, 13, 4, 42, colours.of(14));
        expect_foreground(terminal, 15, 16, 25, colours.of(14));
        expect_backgrounds(terminal, [&](int row, int column) {
            return colours.of(row == 23 && column >= 25 ? 0 : 1);
        });
        expect_goodbye(terminal, colours, before);
        if (!c.coloured) {
            EXPECT_EQ(colour_parameters(terminal.output()), std::vector<int>{})
                << "no colour is ever sent under NO_COLOR";
        }

        EXPECT_EQ(directory.entries(), (std::vector<std::string>{"in.txt", "out.txt"}))
            << "the work file doc.tmp took the new name";
        EXPECT_EQ(directory.read("out.txt"), sixty_lines_converted(c.packed));
        EXPECT_EQ(directory.read("in.txt"), sixty_lines());
    }
}

TEST(DialogueScreens, QuitRoadsSayGoodbyeWithoutConverting) {
    struct Case {
        const char* name;
        std::vector<std::string> input_keys;
        std::vector<std::string> menu_keys;  ///< empty: the input prompt already quits
    };
    const Case cases[] = {
        {"Enter alone", {"\r"}, {}},
        {"Q", {"Q\r"}, {}},
        {"q", {"q\r"}, {}},
        {"a name erased with Esc", {"in.txt", esc_key, "\r"}, {}},
        // Keys that are not S, P or Q do nothing at the menu: a letter, F1, Ctrl-C, Enter.
        {"Q at the menu", {"in.txt\r"}, {"x", "\x1bOP", "\x03", "\r", "Q"}},
        {"q at the menu", {"in.txt\r"}, {"q"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Colours colours;
        const WorkDir directory;
        directory.write("in.txt", "some text\r\n");
        PtyScreen terminal;
        const termios before = terminal.settings();
        terminal.start(zentu_child(directory));
        ASSERT_TRUE(wait_for_text_at(terminal, 5, 3, texts::input_prompt, {5, 46}))
            << terminal.dump();
        type(terminal, c.input_keys);
        if (!c.menu_keys.empty()) {
            ASSERT_TRUE(wait_for_text_at(terminal, 9, 4, texts::new_name_prompt, {9, 62}))
                << terminal.dump();
            type(terminal, {"out.txt\r"});
            ASSERT_TRUE(wait_for_text_at(terminal, 11, 4, texts::menu)) << terminal.dump();
            type(terminal, c.menu_keys);
        }
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

        EXPECT_EQ(terminal.trimmed_row(2), texts::banner);
        EXPECT_EQ(terminal.trimmed_row(13), "") << "no conversion";
        EXPECT_EQ(terminal.trimmed_row(15), "");
        if (!c.menu_keys.empty()) {
            EXPECT_EQ(terminal.trimmed_row(11), "   " + std::string(texts::menu));
        }
        expect_goodbye(terminal, colours, before);
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"in.txt"});
    }
}

TEST(DialogueScreens, PrinterRoadKeepsTheEarlierScreen) {
    if (access("/dev/usb/lp0", W_OK) == 0 || access("/dev/lp0", W_OK) == 0)
        GTEST_SKIP() << "this machine has a printer device";
    const WorkDir directory;
    PtyScreen terminal;
    terminal.answer_prompt(std::string(texts::any_key), " ");
    terminal.feed("earlier line 1\r\nearlier line 2");
    const termios before = terminal.settings();
    terminal.start(zentu_child(directory, {}, {"ff"}));
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

    // No printer is configured, so the form feed fails with the fatal report; nothing is
    // cleared and no colour is set on this road.
    EXPECT_EQ(terminal.trimmed_row(1), "earlier line 1");
    EXPECT_EQ(terminal.trimmed_row(2), "earlier line 2");
    EXPECT_TRUE(std::regex_match(terminal.trimmed_row(3),
                                 std::regex("Device unavailable" + std::string(texts::location))))
        << terminal.dump();
    EXPECT_EQ(terminal.dump().find(texts::banner), std::string::npos);
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_NE(terminal.cell(row, column).background, pc_colour(1, ColourKind::ansi16))
                << row << "," << column;
    EXPECT_TRUE(same_settings(before, terminal.settings()));
    EXPECT_EQ(directory.entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zentu::e2e
