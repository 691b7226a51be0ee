// The dialogue's first screen and its line editor on each kind of terminal: the TERM value and
// colour variables it sets, the bytes its keyboard sends for the keys the editor knows, and the
// keypad transmit mode its description gives.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dialogue_steps.hpp"
#include "dialogue_texts.hpp"
#include "driver_script.hpp"
#include "zentu_run.hpp"

namespace zentu::e2e {
namespace {

/// How a terminal encodes a key: the legacy bytes, or the kitty keyboard protocol under the
/// flags the program pushes (all keys as escape codes, with their text).
enum class Encoding { legacy, kitty };

/// The editing keys as a terminal sends them, with keypad transmit on (the terminal
/// description's smkx, which the program sends) and, where they differ, off.
struct EditingKeys {
    const char* left;
    const char* del;
    const char* ins;
    const char* del_local = nullptr;  ///< null: the same with keypad transmit off
    const char* ins_local = nullptr;
};

/// One kind of terminal: what it tells the program, and what its keys send.
struct TerminalKind {
    const char* name;
    const char* term;
    const char* colorterm;  ///< empty: not set
    Encoding encoding;
    // The bytes of the keys that the legacy encoding does not fix for every terminal.
    const char* alt_a;
    const char* alt_1;
    const char* alt_backspace;
    const char* ctrl_h;
    const char* ctrl_backspace;
    const char* ctrl_t;
    const char* home;
    const char* end;
    const char* f1;
    bool ctrl_backspace_exact;  ///< told apart from Ctrl-H: it types the byte 127
    ColourKind colours;
    EditingKeys editing;
    /// smkx and rmkx of the terminal's description; empty: it has none.
    const char* keypad_transmit;
    const char* keypad_local;
    /// The terminal's Backspace, and the erase character (VERASE) it sets to match.
    const char* backspace = "\x7f";
    cc_t erase = 0x7F;
    /// The modifyOtherKeys level that the terminal reports when asked (CSI ? 4 m); empty: it
    /// does not answer.
    std::optional<int> modify_other_keys{};
};

constexpr EditingKeys vt220_keys{"\x1b[D", "\x1b[3~", "\x1b[2~"};
/// In cursor key mode (DECCKM, part of smkx) the arrows are SS3 forms.
constexpr EditingKeys application_keys{"\x1bOD", "\x1b[3~", "\x1b[2~"};
constexpr const char* xterm_keypad_transmit = "\x1b[?1h\x1b=";
constexpr const char* xterm_keypad_local = "\x1b[?1l\x1b>";

// clang-format off
const TerminalKind terminal_kinds[] = {
    // xterm as installed, after the program has set its modes 1036 and 1039 (Alt as ESC), and
    // in cursor key mode (smkx): Home and End as SS3 H and SS3 F. It reports modifyOtherKeys 0.
    {"xterm", "xterm", "", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x7f", "\x08", "\x08", "\x14", "\x1bOH", "\x1bOF", "\x1bOP",
     false, ColourKind::ansi16, application_keys, xterm_keypad_transmit, xterm_keypad_local,
     "\x7f", 0x7F, 0},
    // xterm with the resource modifyOtherKeys: 2: Ctrl with a letter and Alt in xterm's own
    // form, but Ctrl-Backspace still the byte 8, which the level it reports makes
    // Ctrl-Backspace. TERM stays xterm.
    {"xterm_modifyOtherKeys", "xterm", "", Encoding::legacy,
     "\x1b[27;3;97~", "\x1b[27;3;49~", "\x1b[27;3;127~", "\x1b[27;5;104~", "\x08",
     "\x1b[27;5;116~", "\x1bOH", "\x1bOF", "\x1bOP", true, ColourKind::ansi16, application_keys,
     xterm_keypad_transmit, xterm_keypad_local, "\x7f", 0x7F, 2},
    // VTE (GNOME Terminal, Tilix, Terminator ...): Ctrl-Backspace sends the byte 8.
    {"vte", "xterm-256color", "truecolor", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x7f", "\x08", "\x08", "\x14", "\x1bOH", "\x1bOF", "\x1bOP",
     false, ColourKind::truecolor, application_keys, xterm_keypad_transmit, xterm_keypad_local},
    // kitty's description turns on cursor key mode alone.
    {"kitty", "xterm-kitty", "truecolor", Encoding::kitty,
     "\x1b[97;3u", "\x1b[49;3u", "\x1b[127;3u", "\x1b[104;5u", "\x1b[127;5u", "\x1b[116;5u",
     "\x1b[H", "\x1b[F", "\x1b[P", true, ColourKind::truecolor, vt220_keys, "\x1b[?1h", "\x1b[?1l"},
    {"foot", "foot", "truecolor", Encoding::kitty,
     "\x1b[97;3u", "\x1b[49;3u", "\x1b[127;3u", "\x1b[104;5u", "\x1b[127;5u", "\x1b[116;5u",
     "\x1b[H", "\x1b[F", "\x1b[P", true, ColourKind::truecolor, vt220_keys, xterm_keypad_transmit,
     xterm_keypad_local},
    // tmux 3.3 as it comes: Ctrl-Backspace is the outer terminal's byte 8, Home and End are
    // CSI 1~ and CSI 4~.
    {"tmux", "tmux-256color", "", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x7f", "\x08", "\x08", "\x14", "\x1b[1~", "\x1b[4~", "\x1bOP",
     false, ColourKind::ansi16, application_keys, xterm_keypad_transmit, xterm_keypad_local},
    // tmux with extended-keys always: modified keys in the CSI u form.
    {"tmux_extended_keys", "tmux-256color", "", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x7f", "\x08", "\x1b[127;5u", "\x14", "\x1b[1~", "\x1b[4~",
     "\x1bOP", true, ColourKind::ansi16, application_keys, xterm_keypad_transmit,
     xterm_keypad_local},
    {"screen", "screen", "", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x7f", "\x08", "\x08", "\x14", "\x1b[1~", "\x1b[4~", "\x1bOP",
     false, ColourKind::ansi16, application_keys, xterm_keypad_transmit, xterm_keypad_local},
    // The Linux console's default keymap: F1 is ESC [ [ A, Ctrl-Backspace the byte 8; its
    // description has no keypad transmit.
    {"linux_console", "linux", "", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x7f", "\x08", "\x08", "\x14", "\x1b[1~", "\x1b[4~", "\x1b[[A",
     false, ColourKind::ansi16, vt220_keys, "", ""},
    // st: Del and Ins are CSI P and CSI 4 h until keypad transmit is on; Home and End in cursor
    // key mode are CSI 1~ and CSI 4~.
    {"st", "st-256color", "", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x7f", "\x08", "\x08", "\x14", "\x1b[1~", "\x1b[4~", "\x1bOP",
     false, ColourKind::ansi16, {"\x1bOD", "\x1b[3~", "\x1b[2~", "\x1b[P", "\x1b[4h"},
     xterm_keypad_transmit, xterm_keypad_local},
    // rxvt-unicode: its smkx is the keypad mode alone, so the arrows stay CSI forms; Home, End
    // and F1 in rxvt's numbered forms.
    {"rxvt_unicode", "rxvt-unicode-256color", "", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x7f", "\x08", "\x08", "\x14", "\x1b[7~", "\x1b[8~", "\x1b[11~",
     false, ColourKind::ansi16, vt220_keys, "\x1b=", "\x1b>"},
    // mlterm as xterm-256color: Ctrl-Backspace sends 7F, the same byte as Backspace.
    {"mlterm", "xterm-256color", "", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x7f", "\x08", "\x7f", "\x14", "\x1bOH", "\x1bOF", "\x1bOP",
     false, ColourKind::ansi16, application_keys, xterm_keypad_transmit, xterm_keypad_local},
    // qterminal as xterm-256color: Backspace sends 08 and sets the erase character to match,
    // Ctrl-Backspace sends 7F, which therefore types the byte 127.
    {"qterminal", "xterm-256color", "", Encoding::legacy,
     "\x1b" "a", "\x1b" "1", "\x1b\x08", "\x08", "\x7f", "\x14", "\x1bOH", "\x1bOF", "\x1bOP",
     true, ColourKind::ansi16, application_keys, xterm_keypad_transmit, xterm_keypad_local, "\x08",
     0x08},
};
// clang-format on

void PrintTo(const TerminalKind& kind, std::ostream* out) {
    *out << kind.name;
}

/// Typed text as the terminal sends it: the characters themselves, or under the kitty protocol
/// each key's press with its text and its release.
std::string typed(const TerminalKind& kind, std::string_view text) {
    if (kind.encoding == Encoding::legacy) return std::string(text);
    std::string keys;
    for (const char c : text) {
        const std::string code = std::to_string(static_cast<int>(c));
        keys += "\x1b[" + code + ";;" + code + "u\x1b[" + code + ";1:3u";
    }
    return keys;
}

std::string backspace(const TerminalKind& kind) {
    return kind.encoding == Encoding::kitty ? "\x1b[127u" : kind.backspace;
}

/// Whether the program has turned keypad transmit on: its smkx came after its last rmkx.
bool keypad_transmit_on(const PtyScreen& terminal, const TerminalKind& kind) {
    if (*kind.keypad_transmit == '\0') return false;
    const std::size_t on = terminal.output().rfind(kind.keypad_transmit);
    const std::size_t off = terminal.output().rfind(kind.keypad_local);
    return on != std::string::npos && (off == std::string::npos || off < on);
}

/// Del and Ins as the terminal sends them now.
std::string del(const PtyScreen& terminal, const TerminalKind& kind) {
    const EditingKeys& keys = kind.editing;
    return keys.del_local != nullptr && !keypad_transmit_on(terminal, kind) ? keys.del_local
                                                                            : keys.del;
}
std::string ins(const PtyScreen& terminal, const TerminalKind& kind) {
    const EditingKeys& keys = kind.editing;
    return keys.ins_local != nullptr && !keypad_transmit_on(terminal, kind) ? keys.ins_local
                                                                            : keys.ins;
}

std::string enter(const TerminalKind& kind) {
    return kind.encoding == Encoding::kitty ? "\x1b[13u" : "\r";
}

std::string esc(const TerminalKind& kind) {
    return kind.encoding == Encoding::kitty ? "\x1b[27u" : esc_key;
}

/// A Ctrl key going down and up alone: only the kitty protocol reports it.
std::string bare_ctrl(const TerminalKind& kind) {
    return kind.encoding == Encoding::kitty ? "\x1b[57442;5u\x1b[57442;1:3u" : "";
}

class TerminalKinds : public ::testing::TestWithParam<TerminalKind> {};

TEST_P(TerminalKinds, FirstScreenLineEditorAndKeyLabels) {
    const TerminalKind& kind = GetParam();
    const WorkDir directory;
    PtyScreen terminal;
    terminal.set_answers_kitty_query(kind.encoding == Encoding::kitty);
    terminal.set_answers_modify_other_keys_query(kind.modify_other_keys);
    terminal.set_erase_byte(kind.erase);
    const termios before = terminal.settings();
    terminal.start(zentu_child(directory, {{"TERM", kind.term}, {"COLORTERM", kind.colorterm}}));
    ASSERT_TRUE(wait_for_text_at(terminal, 5, 3, texts::input_prompt, {5, 46})) << terminal.dump();
    EXPECT_EQ(terminal.kitty_pushes(), kind.encoding == Encoding::kitty ? 1 : 0);

    // abcd, Home, x (overwrite mode), End; then Ctrl-H and Backspace each delete a byte.
    type(terminal, {typed(kind, "abcd"), kind.home, typed(kind, "x"), kind.end, bare_ctrl(kind),
                    kind.ctrl_h, backspace(kind)});
    ASSERT_TRUE(wait_for_text_at(terminal, 5, 46, "xb  ", {5, 48})) << terminal.dump();
    // Alt with a letter and a digit beep, Alt-Backspace and F1 do nothing; Ctrl-Backspace types the
    // byte 127 where the terminal tells it from Ctrl-H, and is Ctrl-H where it does not.
    type(terminal, {kind.alt_a, kind.alt_1, kind.alt_backspace, kind.f1, kind.ctrl_backspace});
    if (kind.ctrl_backspace_exact) {
        EXPECT_TRUE(wait_for_text_at(terminal, 5, 46, "xb\u2302 ", {5, 49})) << terminal.dump();
    } else {
        EXPECT_TRUE(wait_for_text_at(terminal, 5, 46, "x  ", {5, 47})) << terminal.dump();
    }
    const CellView typed_cell = terminal.cell(5, 46);
    EXPECT_EQ(typed_cell.foreground, pc_colour(14, kind.colours));
    EXPECT_EQ(typed_cell.background, pc_colour(1, kind.colours));

    // A new name; two left, Del takes the c out, Ins, and xy go in before the d.
    type(terminal, {esc(kind), typed(kind, "abcd"), kind.editing.left, kind.editing.left,
                    del(terminal, kind), ins(terminal, kind), typed(kind, "xy")});
    EXPECT_TRUE(wait_for_text_at(terminal, 5, 46, "abxyd ", {5, 50})) << terminal.dump();

    // Esc erases; Ctrl-T turns the key labels on for the next screen clear, which follows the
    // name that is not there; Enter then ends the pause and quits.
    type(terminal, {esc(kind), kind.ctrl_t, typed(kind, "missing.txt"), enter(kind)});
    ASSERT_TRUE(wait_for_text_at(terminal, 9, 4, texts::refusal)) << terminal.dump();
    type(terminal, {enter(kind)});
    ASSERT_EQ(terminal.wait_for_exit(), 0) << terminal.dump();
    EXPECT_EQ(terminal.trimmed_row(23), "   " + std::string(texts::goodbye));
    EXPECT_EQ(terminal.row_text(25), texts::key_label_row());
    EXPECT_TRUE(same_settings(before, terminal.settings()));
    EXPECT_EQ(terminal.kitty_pops(), terminal.kitty_pushes());
    EXPECT_NE(terminal.output().find("\x1b[?1036;1039s\x1b[?1036h\x1b[?1039h"), std::string::npos);
    EXPECT_NE(terminal.output().rfind("\x1b[?1036;1039r"), std::string::npos);
    // Keypad transmit as the description gives it: on once, and off again at the end.
    if (*kind.keypad_transmit != '\0') {
        EXPECT_EQ(times_sent(terminal, kind.keypad_transmit), 1u);
        EXPECT_EQ(times_sent(terminal, kind.keypad_local), 1u);
        EXPECT_FALSE(keypad_transmit_on(terminal, kind));
    } else {
        EXPECT_EQ(times_sent(terminal, xterm_keypad_transmit), 0u);
        EXPECT_EQ(times_sent(terminal, "\x1b="), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKinds, ::testing::ValuesIn(terminal_kinds),
                         [](const ::testing::TestParamInfo<TerminalKind>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace zentu::e2e
