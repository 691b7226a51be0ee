// Ctrl-C in the dialogue's line inputs ends the program with "*Break*" right after the typed text,
// exit status 0, and the terminal's settings as they were.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue_steps.hpp"
#include "dialogue_texts.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

const std::string home_key = "\x1b[H";
const std::string left_key = "\x1b[D";

// Each case types at one of the two prompts, sends Ctrl-C and reads the final screen. The report
// must follow the end of the text, not the cursor: with abc typed at column 46 and the cursor
// moved back, it still starts at column 49.
TEST(DialogueBreak, CtrlCEndsTheLineInputAfterTheTypedText) {
    struct Case {
        const char* name;
        bool at_new_name;               ///< at the new-name prompt instead of the input prompt
        std::vector<std::string> keys;  ///< typed before Ctrl-C
        std::string typed;              ///< the text that stands before "*Break*"
    };
    const Case cases[] = {
        {"abc at the input prompt", false, {"abc"}, "abc"},
        {"the cursor moved back first", false, {"abc", home_key, left_key}, "abc"},
        {"nothing typed", false, {}, ""},
        {"at the new-name prompt", true, {"xyz", left_key, left_key}, "xyz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkDir directory;
        directory.write("in.txt", "text\r\n");
        PtyScreen terminal;
        // Registered before the program starts, so the answer is ready when the prompt appears.
        terminal.answer_prompt(std::string(texts::any_key), " ");
        // Taken before the start, as the reference for the comparison after the exit.
        const termios before = terminal.settings();
        terminal.start(zentu_child(directory));
        ASSERT_TRUE(wait_for_text_at(terminal, 5, 3, texts::input_prompt, {5, 46}))
            << terminal.dump();
        // The screen position where the typed text begins, which is also where the cursor waits at
        // that prompt.
        const int row = c.at_new_name ? 9 : 5;
        const int column = c.at_new_name ? 62 : 46;
        std::string prompt_row = "  " + std::string(texts::input_prompt);
        if (c.at_new_name) {
            type(terminal, {"in.txt\r"});
            ASSERT_TRUE(wait_for_text_at(terminal, 9, 4, texts::new_name_prompt, {9, 62}))
                << terminal.dump();
            prompt_row = "   " + std::string(texts::new_name_prompt);
        }
        type(terminal, c.keys);
        // Ctrl-C is sent as the byte 0x03 through the terminal, like the other keys, and not as a
        // signal to the process.
        type(terminal, {"\x03"});
        ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();

        // Comparing the whole row also shows that the report overwrote none of the typed text.
        EXPECT_EQ(terminal.trimmed_row(row), prompt_row + c.typed + "*Break*") << terminal.dump();
        EXPECT_EQ(text_at(terminal, row, column + static_cast<int>(c.typed.size()), 7),
                  texts::break_report);
        // A break must skip the farewell of a normal end.
        EXPECT_EQ(terminal.dump().find(texts::goodbye), std::string::npos);
        EXPECT_TRUE(same_settings(before, terminal.settings()));
        EXPECT_TRUE(terminal.cursor_visible());
        EXPECT_EQ(directory.entries(), std::vector<std::string>{"in.txt"})
            << "nothing converted, no work file";
    }
}

}  // namespace
}  // namespace zentu::e2e
