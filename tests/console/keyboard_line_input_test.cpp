// The line input: prompt, waiting for keys with the cursor shown, keys taken in groups, Enter's
// line end and copies, the break key, the system keys and a redirected standard input.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "errors/raise_error.hpp"
#include "host/system/signals.hpp"
#include "keyboard_harness.hpp"
#include "support/raised_error.hpp"

namespace zentu::console {
namespace {

using std::string;

// Plays scripted keys or redirected bytes into the line input and checks what comes out: the
// returned text, the cursor, the frames drawn, and the bytes sent to the printer and the output
// stream. A test places the cursor, queues its script on the manual clock and then makes one
// blocking call, so the script must hold an Enter, a break or an end of input for that call to
// come back. Errors carry `caller` as their site, which shows that the call site was handed
// through. The last test works in child processes, because it raises a real signal.
const CallSite caller{0x0BAD, 0x0042};
// 43 characters with the spaces at both ends: written from column 3 it fills columns 3 to 45, and
// the typed text starts in column 46.
const string input_prompt = " Enter name of input file (<Enter> quits): ";
// 58 characters: written from column 4 it ends in column 61, so the text starts in column 62 and
// 19 characters fit on that row.
const string new_name_prompt = "Enter NEW file name (the one which will have form feeds): ";

/// Runs the line input, expecting it to raise; the error it raised.
template <typename Harness>
RunTimeError raised_by_line_input(Harness& h, const string& prompt) {
    const auto failure = fakes::raised_by([&] { h.keyboard.line_input(prompt, caller); });
    if (failure) return *failure;
    ADD_FAILURE() << "the line input returned";
    // Code 0 matches none of the codes the tests expect, so the check of the code fails as well
    // and nothing is read from an empty result.
    return RunTimeError(0, caller);
}

TEST(LineInput, ReturnsTheTypedTextAndEndsTheLine) {
    struct Case {
        const char* name;
        Keys keys;
        string text;
    };
    // Ctrl-M comes as character 13 with scan code 0, while the Enter key has scan code 28; the
    // case shows that the character code alone decides.
    const std::vector<Case> cases{
        {"Enter on an empty line", keys_of({pc::enter}), ""},
        {"Esc then Enter", keys_of({"abc", pc::esc, pc::enter}), ""},
        {"spaces are kept", keys_of({" a b ", pc::enter}), " a b "},
        {"Enter in the middle returns all", keys_of({"abcdef", pc::home, pc::enter}), "abcdef"},
        {"Ctrl-M is Enter", keys_of({"ab", pc::ctrl('M')}), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardHarness h;
        h.screen.screen.place_cursor(5, 3);
        h.press(c.keys);
        EXPECT_EQ(h.keyboard.line_input(input_prompt), c.text);
        EXPECT_EQ(h.screen.text(5, 3, 43), input_prompt);
        EXPECT_EQ(h.screen.text(5, 46, static_cast<int>(c.text.size())), c.text);
        // The line end goes to column 1 of the next row, not back to column 3 where the prompt
        // began.
        EXPECT_EQ(h.screen.cursor(), (Position{6, 1}));
        EXPECT_FALSE(h.screen.screen.state().cursor_shown);
        // Enter is the last key of each script, so a key left over would mean that the input
        // returned too early.
        EXPECT_EQ(h.keys.pending(), 0u);
    }
}

TEST(LineInput, EnterAtIndex0OfATwoRowTextEndsTheLineBelowTheCursor) {
    KeyboardHarness h;
    h.screen.screen.place_cursor(9, 4);
    const string name(30, 'n');
    // 19 of the 30 characters fill columns 62 to 80 of row 9 and the other 11 go on row 10. Home
    // puts the cursor back on row 9, so Enter moves to row 10, although text already stands there.
    h.press(keys_of({name, pc::home, pc::enter}));
    EXPECT_EQ(h.keyboard.line_input(new_name_prompt), name);
    EXPECT_EQ(h.screen.cursor(), (Position{10, 1})) << "the second row of the text";
    EXPECT_EQ(h.screen.text(10, 1, 11), string(11, 'n'));
}

TEST(LineInput, TheCursorShowsWhileWaitingAndAtOnceOnTheNextRowAfterColumn80) {
    KeyboardHarness h;
    h.screen.screen.clear_screen();
    h.screen.screen.place_cursor(9, 4);
    // The 19 letters fill row 9 exactly to column 80; Ins then changes the cursor shape before the
    // last character is typed.
    h.press(keys_of({string(19, 'a'), pc::ins, "b", pc::enter}));
    h.keyboard.line_input(new_name_prompt);

    std::vector<host::CursorView> shown;
    // Frames with a hidden cursor are left out, so that what remains is one entry for each wait.
    for (const auto& present : h.screen.display.presents)
        if (present.cursor.visible) shown.push_back(present.cursor);
    using host::CursorShape;
    // 19 letters, Ins, "b" and Enter make 22 keys, and the entry at index n is the wait before key
    // n + 1.
    ASSERT_EQ(shown.size(), 22u) << "one wait before each key";
    EXPECT_EQ(shown[0], (host::CursorView{9, 62, true, CursorShape::underline}));
    // 18 letters are in place here: 62 + 18 = 80.
    EXPECT_EQ(shown[18], (host::CursorView{9, 80, true, CursorShape::underline}));
    EXPECT_EQ(shown[19], (host::CursorView{10, 1, true, CursorShape::underline}))
        << "after the 19th byte, in column 80";
    // Ins changes the shape and leaves the position alone.
    EXPECT_EQ(shown[20], (host::CursorView{10, 1, true, CursorShape::block}));
    EXPECT_EQ(shown[21], (host::CursorView{10, 2, true, CursorShape::block}));
    EXPECT_EQ(h.screen.text(10, 1, 1), "b");
    EXPECT_FALSE(h.screen.display.presents.back().cursor.visible) << "hidden after Enter";
    // The cursor was on row 10 when Enter came, so the line ends on row 11.
    EXPECT_EQ(h.screen.cursor(), (Position{11, 1}));
}

TEST(LineInput, KeysWaitingTogetherAreTypedAsGroupsOfUpTo16) {
    KeyboardHarness h;
    // 250 keys make 15 groups of 16 and one of 10, and they leave too little room for another full
    // group.
    h.press_together(keys_of({string(250, 'x')}));
    // The gap of 1s keeps these keys apart from the ones before. Without it, the last 10 x would
    // share a group with the first 6 g, and a different group would be refused.
    h.press_together(keys_of({string(16, 'g')}), 1s);  // 266 would be too long: refused whole
    // A refusal does not close the line: these five bring it to 255 characters and are accepted.
    h.press_together(keys_of({"12345"}), 1s);
    h.press(keys_of({pc::enter}));
    const string text = h.keyboard.line_input("");
    EXPECT_EQ(text, string(250, 'x') + "12345");
    EXPECT_EQ(h.screen.display.bells, 1) << "one beep for the refused group";
}

TEST(LineInput, APasteLongerThanAGroupGoesInWhole) {
    KeyboardHarness h;
    string pasted;
    for (int i = 0; i < 100; ++i) pasted.push_back(static_cast<char>('a' + i % 26));
    // The 103 keys are all down at the same moment, so they span several groups. Left steps back
    // onto the 100th character and "Z" overwrites it, which shows that editing keys keep their
    // place among the text.
    h.press_together(keys_of({pasted, pc::left, "Z", pc::enter}));
    EXPECT_EQ(h.keyboard.line_input(""), pasted.substr(0, 99) + "Z");
    EXPECT_EQ(h.screen.row_text(1), pasted.substr(0, 80));
    // Characters 81 to 99 of the paste are the 19 left on row 2, and the "Z" is the 20th.
    EXPECT_EQ(h.screen.text(2, 1, 20), pasted.substr(80, 19) + "Z");
}

TEST(LineInput, CtrlTSwitchesTheKeyLabelsShownByTheNextClear) {
    KeyboardHarness h;
    h.press(keys_of({"a", pc::ctrl_t, pc::enter}));
    h.keyboard.line_input("");
    EXPECT_TRUE(h.screen.screen.state().key_labels);
    EXPECT_EQ(h.screen.text(25, 1, 1), "?") << "nothing changes until the clear";
    h.screen.screen.clear_screen();
    EXPECT_EQ(h.screen.text(25, 1, 2), "1 ");
    EXPECT_EQ(h.screen.text(25, 9, 1), "2");
    // The labels stand 8 columns apart, so label n starts in column 8 * (n - 1) + 1: 1, 9 and, for
    // the tenth, 73.
    EXPECT_EQ(h.screen.text(25, 73, 3), "10 ");
}

TEST(LineInput, BreakKeysSendTheCursorToTheEndAndEmptyTheBuffer) {
    // One key comes with character 3 and the other with both codes 0; they must end the input in
    // the same way.
    for (host::PcKey break_key : {pc::ctrl_c, pc::break_code}) {
        SCOPED_TRACE(break_key.character);
        KeyboardHarness h;
        h.screen.screen.place_cursor(5, 3);
        // Typed all at once: the keys after the break are in the type-ahead buffer already.
        h.press_together(keys_of({"abc", pc::home, break_key, "xyz"}));
        // The gap applies before each key, so the first of these goes down 10s after the break and
        // the others later still, out of reach of the discard.
        h.press(keys_of({"later"}), 10s);
        const RunTimeError e = raised_by_line_input(h, input_prompt);
        EXPECT_EQ(e.code(), 0x800D);
        EXPECT_EQ(e.site(), caller);
        // Home had put the cursor in column 46; the break moves it past the three typed
        // characters, to 46 + 3 = 49.
        EXPECT_EQ(h.screen.cursor(), (Position{5, 49})) << "at the end of the text";
        EXPECT_EQ(h.keys.discards, 1);
        EXPECT_EQ(h.keyboard.key_poll(), "") << "the typed-ahead keys are gone";
        EXPECT_EQ(h.keys.pending(), 5u) << "keys typed after the break stay";
    }
}

TEST(LineInput, EnterCopiesTheLineToThePrinterWhileTheEchoIsOn) {
    KeyboardHarness h;
    h.screen.screen.state().printer_echo = true;
    // The "d" is typed and then overwritten by "c". A printer fed key by key would have received
    // it.
    h.press(keys_of({"abd", pc::left, "c", pc::enter}));
    EXPECT_EQ(h.keyboard.line_input("Name: "), "abc");
    EXPECT_EQ(h.screen.printer.received, "Name: abc\r\n")
        << "the prompt as text output, the typing only once it is final";
}

TEST(LineInput, CtrlPrtScSwitchesThePrinterEchoWhenNoKeyIsWaiting) {
    KeyboardHarness h;
    // The default gap of 100ms leaves the buffer empty before each key, which is the condition for
    // the switch to take effect.
    h.press(keys_of({"a", pc::ctrl_print_screen, "b", pc::enter}));
    EXPECT_EQ(h.keyboard.line_input("> "), "ab");
    EXPECT_TRUE(h.screen.screen.state().printer_echo);
    EXPECT_EQ(h.screen.display.bells, 1) << "the key also reaches the editor";
    // The prompt was written before the echo came on and is missing here, but the "a" typed before
    // the switch is present, since the line is copied as a whole at Enter.
    EXPECT_EQ(h.screen.printer.received, "ab\r\n");
}

TEST(LineInput, OutputRedirectedGetsThePromptAndTheFinishedLine) {
    KeyboardHarness h(start_at(5, 1), Streams{false, "", true});
    h.press(keys_of({"abd", pc::backspace, "c", pc::enter}));
    EXPECT_EQ(h.keyboard.line_input("Name: "), "abc");
    EXPECT_EQ(h.screen.output.bytes, "Name: abc\r\n");
    // The prompt went to the stream and took no room on the screen, so the typed text starts in
    // column 1.
    EXPECT_EQ(h.screen.text(5, 1, 3), "abc") << "the echo shows on the screen";
    EXPECT_EQ(h.screen.cursor(), (Position{6, 1})) << "the line end goes to both";
}

TEST(LineInput, ARedrawRequestWhileWaitingRedrawsAndWaitsOn) {
    KeyboardHarness h;
    // The first key goes down at 100ms, so this request arrives during the first wait.
    h.keys.redraw_at(50ms);
    h.press(keys_of({"a", pc::enter}));
    // Taken after the harness is set up, so that the difference counts the frames of the call
    // alone.
    const auto presents_before = h.screen.display.presents.size();
    EXPECT_EQ(h.keyboard.line_input(""), "a");
    // Waits: before 'a' (shown, then the redraw), before Enter; the echo; the line end.
    EXPECT_EQ(h.screen.display.presents.size() - presents_before, 6u);
}

TEST(RedirectedInput, BytesAreCharacterKeys) {
    struct Case {
        const char* name;
        string bytes;
        string text;
        std::size_t bytes_read;
    };
    // Strings with a 0 byte are built with a length, as the 0 would cut them short. Literals are
    // split after some hex escapes because a following a, b or d would be read as one more hex
    // digit. The Tab case pads "ab" to 8 characters, counted from the start of the text and not
    // from the screen column. In the Ctrl-K case the cursor goes back to the start, "a" replaces
    // "b", and Ctrl-N returns to the end for "d".
    const std::vector<Case> cases{
        {"up to the CR", "abc\rdef\r", "abc", 4},
        {"a 0 byte is 254", string("a\0b\r", 4),
         "a\xfe"
         "b",
         4},
        {"LF is ignored", "a\nb\r\n", "ab", 4},
        {"8 deletes", "abd\bc\r", "abc", 6},
        {"27 erases", "abc\x1bxy\r", "xy", 7},
        {"9 is Tab", "ab\tc\r", "ab" + string(6, ' ') + "c", 5},
        {"Ctrl-K and Ctrl-N move",
         "bc\x0b"
         "a\x0e"
         "d\r",
         "ac"
         "d",
         7},
        {"a CR alone", "\r", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyboardHarness h(start_at(3, 1), Streams{true, c.bytes, false});
        EXPECT_EQ(h.keyboard.line_input("? "), c.text);
        // Reading stops right behind the CR, so the bytes of the next line stay in the stream for
        // the next call.
        EXPECT_EQ(h.bytes.position(), c.bytes_read);
        EXPECT_EQ(h.screen.text(3, 1, 2 + static_cast<int>(c.text.size())), "? " + c.text)
            << "prompt and echo on the screen";
        EXPECT_EQ(h.screen.cursor(), (Position{4, 1}));
    }
}

TEST(RedirectedInput, BothRedirectedWritesOnlyToTheStream) {
    KeyboardHarness h(start_at(3, 1), Streams{true, "abx\bc\r", true});
    EXPECT_EQ(h.keyboard.line_input("? "), "abc");
    // Neither the deleted "x" nor the backspace leaves a trace, because the stream gets the line
    // once it is finished.
    EXPECT_EQ(h.screen.output.bytes, "? abc\r\n");
    EXPECT_TRUE(h.screen.display.presents.empty()) << "nothing was drawn";
}

TEST(RedirectedInput, TheEndBeforeACrRaises62WithTheCursorAtTheEnd) {
    KeyboardHarness h(start_at(3, 1), Streams{true, "abcd\x0b", false});
    const RunTimeError e = raised_by_line_input(h, "? ");
    EXPECT_EQ(e.code(), 62);
    EXPECT_EQ(e.site(), caller);
    // The last byte had moved the cursor to the start of the text in column 3; the error sends it
    // behind the four characters, to column 7.
    EXPECT_EQ(h.screen.cursor(), (Position{3, 7}));
}

TEST(RedirectedInput, Byte3IsTheBreak) {
    KeyboardHarness h(start_at(3, 1), Streams{true, "ab\x0b\x03z\r", false});
    const RunTimeError e = raised_by_line_input(h, "? ");
    EXPECT_EQ(e.code(), 0x800D);
    // Prompt in columns 1 and 2, "ab" in 3 and 4; the bytes after the break play no part.
    EXPECT_EQ(h.screen.cursor(), (Position{3, 5}));
}

TEST(EndFromOutside, KeysAlreadyWaitingDoNotHoldItOff) {
    // An end asked for from outside while keys wait: the next key the program would take ends it
    // instead, on each road that takes keys.
    struct Road {
        const char* name;
        std::function<void()> take_keys;
    };
    const std::vector<Road> roads{
        {"a redirected line",
         [] {
             KeyboardHarness h(start_at(3, 1), Streams{true, "in.txt\r", false});
             h.keyboard.line_input("? ", caller);
         }},
        {"a typed line",
         [] {
             KeyboardHarness h(start_at(3, 1));
             h.press_together(keys_of({"in.txt", pc::enter}));
             // Moves the clock to the moment the keys go down, so they are already waiting when
             // the call starts.
             h.clock.advance(h.script_time);
             h.keyboard.line_input("? ", caller);
         }},
        {"a redirected key poll",
         [] {
             KeyboardHarness h(start_at(3, 1), Streams{true, "S", false});
             static_cast<void>(h.keyboard.key_poll());
         }},
        {"a key poll",
         [] {
             KeyboardHarness h(start_at(3, 1));
             h.press_together(keys_of({"S"}));
             h.clock.advance(h.script_time);
             static_cast<void>(h.keyboard.key_poll());
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // The statement runs in a child process, so neither the handlers nor the signal touch the
        // test program itself.
        EXPECT_EXIT(
            {
                if (!host::install_signal_handlers(nullptr)) ::_exit(1);
                ::raise(SIGTERM);
                try {
                    // A road that takes its keys as usual returns, and the child exits with 0.
                    // Only a NormalEnd carrying 128 + SIGTERM gives the expected status; 1 means
                    // that the handlers could not be installed.
                    road.take_keys();
                } catch (const NormalEnd& end) {
                    ::_exit(end.exit_code());
                }
                ::_exit(0);
            },
            testing::ExitedWithCode(128 + SIGTERM), "");
    }
}

}  // namespace
}  // namespace zentu::console
