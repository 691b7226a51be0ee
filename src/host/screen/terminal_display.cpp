// The display drawn on a terminal through the renderer.

#include "host/screen/terminal_display.hpp"

#include <string>

namespace zentu::host {

// The terminal is held by reference and must outlive the display.
TerminalDisplay::TerminalDisplay(Terminal& terminal, ColourMode mode)
    : terminal_(terminal), renderer_(mode) {}

void TerminalDisplay::present(VideoMemory& memory, const CursorView& cursor) {
    // Taking the request before rendering makes this same call draw every known cell that fits.
    if (terminal_.take_redraw_request()) renderer_.invalidate();
    const std::string bytes = renderer_.render(memory, cursor, terminal_.size());
    if (!bytes.empty()) terminal_.write(bytes);
}

void TerminalDisplay::finish(const CursorView& cursor) {
    const std::string bytes = renderer_.leave_below(cursor, terminal_.size());
    // Empty when the cursor's row is on the terminal, and then nothing is written.
    if (!bytes.empty()) terminal_.write(bytes);
}

void TerminalDisplay::bell() {
    terminal_.write("\a");
}

}  // namespace zentu::host
