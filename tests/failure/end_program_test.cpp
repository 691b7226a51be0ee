/*
 * Drives the orderly end of a program on in-memory twins and checks what it leaves on the screen,
 * on the clock and in the counters. A harness wires the twins into one set of services, which
 * `end_program` receives together with the variant and the error code. One test runs a table of
 * ends to see when the key prompt appears; the other makes closing fail and follows the repeated
 * attempts. The error code goes in by reference, so a failure met on the way can be read back.
 */
#include "failure/end_program.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "errors/raise_error.hpp"
#include "support/fake_display.hpp"
#include "support/fake_printer.hpp"
#include "support/manual_clock.hpp"
#include "support/memory_output_stream.hpp"
#include "support/memory_text_files.hpp"
#include "support/scripted_keyboard.hpp"

namespace zentu::failure {
namespace {

using namespace std::chrono_literals;

/// Text files whose closing fails for the first `failures` channels it meets, freeing each one
/// before it raises, as the real channels do.
class FailingCloseFiles final : public fakes::MemoryTextFiles {
public:
    int failures = 0;
    int open_channels = 0;
    int close_rounds = 0;
    void close_all_channels(CallSite) override {
        // Counted before anything can raise, so a round cut short by a failure is in the total
        // too.
        ++close_rounds;
        // With three channels and two failures, successive rounds leave 2, 1 and 0 channels open,
        // and only the third returns normally.
        while (open_channels > 0) {
            --open_channels;
            if (failures > 0) {
                --failures;
                raise_error(error::disk_full, CallSite(0x1234, 0x0042));
            }
        }
    }
};

struct Terminal final : host::TerminalSession {
    int restores = 0;
    void restore() override { ++restores; }
};

/// An end on in-memory twins: the screen on a fake display (or standard output redirected), a
/// scripted keyboard on a manual clock.
struct EndHarness {
    explicit EndHarness(bool output_is_console = true) {
        console::ScreenStart start;
        start.cursor = host::TerminalPosition{1, 1};
        if (!output_is_console) start.redirected_output = &output;
        // The keyboard takes the screen and the services take both, which fixes this order.
        // Declared last, the three are also destroyed before the twins they were given.
        screen.emplace(display, printer, start);
        keyboard.emplace(*screen, clock, &keys, nullptr);
        // The callbacks capture `this`, so the harness must stay where it was built while the
        // services are in use.
        services.emplace(EndServices{*screen, *keyboard, files, clock, &terminal, true,
                                     output_is_console, [this] { ++printer_closes; },
                                     [this] { ++silences; }});
    }
    /// The cells of a row as text.
    std::string row(int r) const {
        std::string text;
        for (int c = 1; c <= host::screen_columns; ++c) {
            const auto& cell = screen->memory().at(r, c);
            text += cell.known ? static_cast<char>(cell.byte) : ' ';
        }
        // On a blank row `find_last_not_of` gives npos, and adding 1 wraps it to 0, so the result
        // is empty.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    fakes::ManualClock clock;
    fakes::ScriptedKeyboard keys{clock};
    fakes::FakeDisplay display;
    fakes::FakePrinter printer;
    fakes::MemoryOutputStream output;
    FailingCloseFiles files;
    Terminal terminal;
    int printer_closes = 0;
    int silences = 0;
    std::optional<console::Screen> screen;
    std::optional<console::Keyboard> keyboard;
    std::optional<EndServices> services;
};

TEST(EndProgram, ThePromptWaitsForOneKeyOnlyAfterAnErrorOnTheConsole) {
    struct Row {
        const char* what;
        EndVariant variant;
        ErrorCode code;
        bool output_is_console;
        bool prompt;
    };
    const std::vector<Row> rows = {
        {"normal end", EndVariant::normal, error::none, true, false},
        {"numbered error", EndVariant::error, error::file_not_found, true, true},
        {"break", EndVariant::error, error::break_key, true, true},
        {"string space", EndVariant::error, error::string_space_corrupt, true, true},
        {"DOS version", EndVariant::error, error::requires_dos_2_10, true, false},
        {"output redirected", EndVariant::error, error::file_not_found, false, false},
    };
    for (const auto& row : rows) {
        EndHarness end(row.output_is_console);
        // A key typed ahead before the end and one during the pause are thrown away; the third
        // answers the prompt.
        end.keys.press_at(0ms, {'a', 0});
        end.keys.press_at(50ms, {'b', 0});
        end.keys.press_at(500ms, {'c', 0});
        ErrorCode current = row.code;
        end_program(*end.services, row.variant, current);
        EXPECT_EQ(end.row(2) == "Hit any key to return to system", row.prompt) << row.what;
        // Time shows the wait itself: the clock gets to 500 ms when the end has waited for the
        // third key.
        EXPECT_EQ(end.clock.now() >= 500ms, row.prompt) << row.what;
        if (row.prompt) {
            EXPECT_EQ(end.keys.pending(), 0u) << row.what;
            EXPECT_EQ(end.screen->state().cursor_row, 3) << row.what;
        }
        EXPECT_EQ(end.printer_closes, 1) << row.what;
        EXPECT_EQ(end.silences, 1) << row.what;
        EXPECT_EQ(end.terminal.restores, 1) << row.what;
        EXPECT_TRUE(end.screen->state().cursor_shown) << row.what;
        EXPECT_EQ(end.screen->state().cursor_shape, host::CursorShape::start) << row.what;
    }
}

TEST(EndProgram, AFailureWhileClosingIsReportedAndTheEndStartsAgainShowingThePromptOnce) {
    EndHarness end;
    end.files.open_channels = 3;
    end.files.failures = 2;
    end.keys.press_at(1s, {'k', 0});
    // A normal end shows no prompt, so the one expected below comes from the failed closing.
    ErrorCode current = error::none;
    end_program(*end.services, EndVariant::normal, current);
    EXPECT_EQ(current, error::disk_full);
    EXPECT_EQ(end.files.close_rounds, 3);
    // Each report has a line break before and after it: from row 1 the first lands on row 2, the
    // second on row 4 and the prompt on row 6.
    EXPECT_EQ(end.row(2), "Disk full in module ZENTU    at address 1234:0042");
    EXPECT_EQ(end.row(4), "Disk full in module ZENTU    at address 1234:0042");
    EXPECT_EQ(end.row(6), "Hit any key to return to system");
    EXPECT_EQ(end.row(7), "");
    EXPECT_EQ(end.terminal.restores, 1);
}

}  // namespace
}  // namespace zentu::failure
