#pragma once
/// The orderly end: every road out of the program passes here.

#include <functional>

#include "console/keyboard.hpp"
#include "console/screen.hpp"
#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"
#include "host/system/clock.hpp"
#include "host/system/terminal_session.hpp"
#include "textfile/text_files.hpp"

namespace zentu::failure {

enum class EndVariant { normal, error };

/// What the end closes, silences and restores.
struct EndServices {
    console::Screen& screen;
    console::Keyboard& keyboard;
    textfile::TextFiles& files;  ///< the end closes every channel
    host::Clock& clock;
    host::TerminalSession* terminal;  ///< null when there is no terminal
    bool input_is_console;
    bool output_is_console;
    std::function<void()> close_printer;  ///< writes out and closes; raises on failure
    std::function<void()> silence;        ///< drops queued notes and switches the speaker off
};

/// Closes every channel of `files`, then the printer when `close_printer` is given, with their
/// data written. Each failure goes to `report` and closing starts again; a failing channel is
/// freed before its error is raised, so this ends.
void close_reporting_failures(textfile::TextFiles& files,
                              const std::function<void()>& close_printer,
                              const std::function<void(const RunTimeError&)>& report);

/// The pause before the "Hit any key" wait, so that keys already on their way are thrown away.
inline constexpr int prompt_discard_delay_ms = 100;

/// Ends the program: closes every channel and the printer with their data written (a failure
/// there is reported and the end starts again, the failing channel already freed), silences the
/// speaker, shows "Hit any key to return to system" and waits for a key after an error below
/// 0x9800 when both standard handles are the console, shows the cursor again with its start
/// shape (on a fresh line below the terminal's rows when it lies below them) and gives the
/// terminal back. `current_error` follows failures met on the way.
void end_program(EndServices& services, EndVariant variant, ErrorCode& current_error);

}  // namespace zentu::failure
