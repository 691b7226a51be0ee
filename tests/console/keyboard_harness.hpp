#pragma once
/// The keyboard on in-memory twins: a scripted keyboard (or a redirected standard input) on a
/// manual clock, over the screen harness; named PC keys and key scripts for the tests.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keyboard.hpp"
#include "console/line_editor.hpp"
#include "screen_harness.hpp"
#include "support/manual_clock.hpp"
#include "support/scripted_bytes.hpp"
#include "support/scripted_keyboard.hpp"

namespace zentu::console {

using namespace std::chrono_literals;

/// PC keys by name: character code and scan code as the keyboard gives them.
namespace pc {
inline constexpr host::PcKey enter{13, 28};
inline constexpr host::PcKey backspace{8, 14};
inline constexpr host::PcKey tab{9, 15};
inline constexpr host::PcKey esc{27, 1};
inline constexpr host::PcKey ctrl_c{3, 46};
inline constexpr host::PcKey ctrl_t{20, 20};
inline constexpr host::PcKey break_code{0, 0};
inline constexpr host::PcKey home{0, 71};
inline constexpr host::PcKey up{0, 72};
inline constexpr host::PcKey left{0, 75};
inline constexpr host::PcKey right{0, 77};
inline constexpr host::PcKey end{0, 79};
inline constexpr host::PcKey ins{0, 82};
inline constexpr host::PcKey del{0, 83};
inline constexpr host::PcKey ctrl_left{0, 115};
inline constexpr host::PcKey ctrl_right{0, 116};
inline constexpr host::PcKey ctrl_end{0, 117};
inline constexpr host::PcKey ctrl_print_screen{0, 114};
inline constexpr host::PcKey f1{0, 59};
inline constexpr host::PcKey alt_backspace{0, 14};
/// Ctrl with a letter: its character code 1 to 26.
constexpr host::PcKey ctrl(char letter) {
    return {static_cast<std::uint8_t>(letter - 'A' + 1), 0};
}
}  // namespace pc

using Keys = std::vector<host::PcKey>;

/// One step of a key script: a named key, or text typed key by key.
struct Step {
    Step(const char* typed) : text(typed) {}
    Step(std::string_view typed) : text(typed) {}
    Step(const std::string& typed) : text(typed) {}
    Step(host::PcKey named) : key(named) {}
    std::string_view text;
    std::optional<host::PcKey> key;
};

inline Keys keys_of(std::initializer_list<Step> steps) {
    Keys keys;
    for (const Step& step : steps) {
        if (step.key) {
            keys.push_back(*step.key);
        } else {
            for (char c : step.text) keys.push_back({static_cast<std::uint8_t>(c), 0});
        }
    }
    return keys;
}

/// A line editor on a screen harness, started after `prompt` written at (row, column).
struct EditorHarness {
    EditorHarness(int row, int column, std::string_view prompt = "", bool echo = true)
        : editor(prepared(row, column, prompt), echo) {}

    void press(const Keys& keys) {
        for (host::PcKey key : keys) editor.press(key);
    }

    ScreenHarness screen;
    LineEditor editor;

private:
    Screen& prepared(int row, int column, std::string_view prompt) {
        screen.screen.place_cursor(row, column);
        screen.screen.write_characters(prompt);
        return screen.screen;
    }
};

/// How standard input and output are connected.
struct Streams {
    bool input_redirected = false;
    std::string input_bytes;  ///< what the redirected input holds
    bool output_redirected = false;
};

struct KeyboardHarness {
    explicit KeyboardHarness(ScreenStart start = start_at(1, 1), Streams streams = {})
        : screen(start, streams.output_redirected),
          bytes(std::move(streams.input_bytes)),
          keyboard(screen.screen, clock, streams.input_redirected ? nullptr : &keys,
                   streams.input_redirected ? &bytes : nullptr) {}

    /// Each key goes down `gap` after the one before, the first `gap` after the last scripted.
    void press(const Keys& script, std::chrono::nanoseconds gap = 100ms) {
        for (host::PcKey key : script) {
            script_time += gap;
            keys.press_at(script_time, key);
        }
    }
    /// All keys go down at once, `gap` after the last scripted (a paste, or typing ahead).
    void press_together(const Keys& script, std::chrono::nanoseconds gap = 100ms) {
        script_time += gap;
        for (host::PcKey key : script) keys.press_at(script_time, key);
    }

    ScreenHarness screen;
    fakes::ManualClock clock;
    fakes::ScriptedKeyboard keys{clock};
    fakes::ScriptedBytes bytes;
    Keyboard keyboard;
    std::chrono::nanoseconds script_time{};
};

}  // namespace zentu::console
