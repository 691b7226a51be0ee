#pragma once
/// The orderly end: every road out of the program passes here.

#include "console/screen.hpp"
#include "host/terminal_session.hpp"

namespace zentu::failure {

enum class EndVariant { normal, error };

/// Restores the screen (the cursor shown again with its start shape, at the screen's cursor
/// position) and gives the terminal back as it was found. Returns the exit code.
int end_program(console::Screen& screen, host::TerminalSession* terminal, EndVariant variant);

}  // namespace zentu::failure
