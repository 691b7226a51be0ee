#pragma once
/// The display drawn on a terminal: video memory through the renderer, one write per operation.

#include "host/screen/colour_mode.hpp"
#include "host/screen/display.hpp"
#include "host/screen/renderer.hpp"
#include "host/terminal/terminal.hpp"

namespace zentu::host {

class TerminalDisplay final : public Display {
public:
    TerminalDisplay(Terminal& terminal, ColourMode mode);

    /// Repaints everything after a redraw request of the terminal, else only what changed.
    void present(VideoMemory& memory, const CursorView& cursor) override;
    void bell() override;
    /// A cursor below the terminal's last row: the terminal's rows scroll up by one, and its
    /// cursor stands at column 1 of the empty last row.
    void finish(const CursorView& cursor) override;

private:
    Terminal& terminal_;
    Renderer renderer_;
};

}  // namespace zentu::host
