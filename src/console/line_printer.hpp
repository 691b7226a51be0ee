#pragma once
/// The printer as the dialogue prints on it: one text and a line end at a time.

#include <string_view>

#include "errors/call_site.hpp"

namespace zentu::console {

class LinePrinter {
public:
    virtual ~LinePrinter() = default;
    /// Sends `text` and a line end; a printer failure raises the error its condition maps to.
    virtual void line_output(std::string_view text, CallSite site = {}) = 0;
};

}  // namespace zentu::console
