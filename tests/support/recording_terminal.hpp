#pragma once
/// An in-memory terminal: records every write, answers with a settable size, redraw request and
/// cursor position.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/terminal/terminal.hpp"

namespace zentu::fakes {

class RecordingTerminal final : public host::Terminal {
public:
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    host::TerminalSize size() override { return terminal_size; }
    bool take_redraw_request() override { return std::exchange(redraw_requested, false); }
    std::optional<host::TerminalPosition> query_cursor() override {
        ++cursor_queries;
        return cursor_answer;
    }

    /// Every write so far, joined.
    std::string output() const {
        std::string all;
        for (const std::string& w : writes) all += w;
        return all;
    }
    /// Joined writes since the last call, which then forgets them.
    std::string take_output() {
        std::string all = output();
        writes.clear();
        return all;
    }

    std::vector<std::string> writes;  ///< one entry per write call
    host::TerminalSize terminal_size{};
    bool redraw_requested = false;  ///< cleared by take_redraw_request
    std::optional<host::TerminalPosition> cursor_answer;
    int cursor_queries = 0;
};

}  // namespace zentu::fakes
