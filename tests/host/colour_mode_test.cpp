#include "host/colour_mode.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zentu::host {
namespace {

TEST(ColourMode, ChosenFromTheEnvironment) {
    struct Row {
        const char* no_color;
        const char* term;
        const char* colorterm;
        ColourMode expected;
    };
    const std::vector<Row> rows = {
        {nullptr, "xterm-256color", nullptr, ColourMode::ansi16},
        {nullptr, "xterm", "truecolor", ColourMode::truecolor},
        {nullptr, "xterm", "24bit", ColourMode::truecolor},
        {nullptr, "xterm", "yes", ColourMode::ansi16},
        {nullptr, "xterm", "", ColourMode::ansi16},
        {"", "linux", nullptr, ColourMode::ansi16},  // an empty NO_COLOR does not count
        {"1", "xterm", "truecolor", ColourMode::monochrome},
        {nullptr, nullptr, "truecolor", ColourMode::monochrome},
        {nullptr, "", nullptr, ColourMode::monochrome},
        {nullptr, "dumb", "truecolor", ColourMode::monochrome},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(colour_mode_from_environment(row.no_color, row.term, row.colorterm), row.expected)
            << (row.no_color ? row.no_color : "-") << " " << (row.term ? row.term : "-") << " "
            << (row.colorterm ? row.colorterm : "-");
    }
}

}  // namespace
}  // namespace zentu::host
