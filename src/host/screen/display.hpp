#pragma once
/// The screen hardware as the console layer sees it: show video memory and the cursor, ring the
/// bell; and the screen of a program that has no terminal.

#include "host/screen/video_memory.hpp"

namespace zentu::host {

enum class CursorShape {
    start,      ///< the shape the terminal had when the program started
    underline,  ///< overwrite mode of the line editor
    block,      ///< insert mode of the line editor (the PC's lower-half block)
};

/// Where the hardware cursor is and how it looks. Column is 1 to 80: the pending-wrap column 81
/// shows on column 80.
struct CursorView {
    int row = 1;
    int column = 1;
    bool visible = true;
    CursorShape shape = CursorShape::start;

    friend constexpr bool operator==(const CursorView&, const CursorView&) = default;
};

class Display {
public:
    virtual ~Display() = default;
    /// Shows what changed since the last call, taking the pending scrolls: one write at most.
    virtual void present(VideoMemory& memory, const CursorView& cursor) = 0;
    /// The bell character through the console.
    virtual void bell() = 0;
    /// The program's end, after the last present: where the cursor lies below what the display
    /// shows, whatever comes after the program starts on a fresh line below its screen.
    virtual void finish(const CursorView& /*cursor*/) {}
};

/// The screen of a program that has no terminal at all (both standard handles redirected): nothing
/// is shown, and the pending scrolls are taken so that none pile up.
class NoDisplay final : public Display {
public:
    void present(VideoMemory& memory, const CursorView&) override { memory.take_pending_scrolls(); }
    void bell() override {}
};

}  // namespace zentu::host
