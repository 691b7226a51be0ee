#pragma once
/// The text screen as the dialogue draws on it: its five operations.

#include <optional>
#include <string_view>

#include "errors/call_site.hpp"

namespace zentu::console {

enum class LineEnd { without, with };

/// A rejected argument raises "Illegal function call" (5) and changes nothing.
class TextScreen {
public:
    virtual ~TextScreen() = default;
    virtual void place_cursor(std::optional<int> row, std::optional<int> column,
                              CallSite site = {}) = 0;
    virtual void select_colour(std::optional<int> foreground, std::optional<int> background,
                               std::optional<int> border = std::nullopt, CallSite site = {}) = 0;
    virtual void clear_screen(CallSite site = {}) = 0;
    virtual void write_text(std::string_view text, LineEnd line_end, CallSite site = {}) = 0;
    virtual void reset_screen_mode(int mode, CallSite site = {}) = 0;
};

}  // namespace zentu::console
