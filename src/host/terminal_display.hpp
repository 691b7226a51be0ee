#pragma once
/// The display drawn on a terminal: video memory through the renderer, one write per operation.

#include "host/colour_mode.hpp"
#include "host/display.hpp"
#include "host/renderer.hpp"
#include "host/terminal.hpp"

namespace zentu::host {

class TerminalDisplay final : public Display {
public:
    TerminalDisplay(Terminal& terminal, ColourMode mode);

    /// Repaints everything after a redraw request of the terminal, else only what changed.
    void present(VideoMemory& memory, const CursorView& cursor) override;
    void bell() override;

private:
    Terminal& terminal_;
    Renderer renderer_;
};

}  // namespace zentu::host
