#include "failure/end_program.hpp"

namespace zentu::failure {

int end_program(console::Screen& screen, host::TerminalSession* terminal, EndVariant) {
    auto& state = screen.state();
    state.cursor_shown = true;
    state.cursor_shape = host::CursorShape::start;
    screen.show();
    if (terminal != nullptr) terminal->restore();
    return 0;
}

}  // namespace zentu::failure
