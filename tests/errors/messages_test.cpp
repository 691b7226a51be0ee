#include "errors/messages.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace zentu::errors {
namespace {

struct MessageRow {
    ErrorCode code;
    std::string_view text;
};

TEST(ErrorMessage, ANumberBelowTwoHundredFiftySixIsLookedUpAsANumberedError) {
    const std::vector<MessageRow> rows = {
        // The first and the last numbered texts, and two that conversions end with.
        {2, "Syntax error"},
        {53, "File not found"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        // 255 has a text of its own, which is also the text of every number without one.
        {255, "Unprintable error"},
        {0, "Unprintable error"},
        {1, "Unprintable error"},
        {8, "Unprintable error"},
        {60, "Unprintable error"},
        {77, "Unprintable error"},
        {254, "Unprintable error"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(error_message(row.code), row.text) << "error " << row.code;
    }
}

TEST(ErrorMessage, CodesFromTwoHundredFiftySixUpAreTheirOwnKeys) {
    const std::vector<MessageRow> rows = {
        {0x9000, "String space corrupt"},
        {0x9800, "Requires DOS 2.10 or later"},
        {0x9803, "DOS memory-arena error"},
        {0x9804, "Far heap corrupt"},
        // A code with no entry of its own.
        {0x1234, "Unprintable error"},
        {0x9801, "Unprintable error"},
        {0x0100, "Unprintable error"},
        // A numbered error's key given as a code is looked up as itself.
        {0x1035, "File not found"},
        {0xFFFF, "Unprintable error"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(error_message(row.code), row.text) << std::hex << "code 0x" << row.code;
    }
}

TEST(MessageText, PiecesOfTheReportAndOfTheEnd) {
    const std::vector<std::pair<std::uint16_t, std::string_view>> rows = {
        {0x8007, "Hit any key to return to system"},
        {0x8008, " in "},
        {0x800B, "module "},
        {0x800C, " at address "},
        {0x800D, "*Break*"},
        {0x10FF, "Unprintable error"},
        {0x1035, "File not found"},
        // Absent keys, the end key among them, have no text.
        {0x8009, ""},
        {0x1001, ""},
        {0xFFFF, ""},
    };
    for (const auto& [key, text] : rows) {
        EXPECT_EQ(message_text(key), text) << std::hex << "key 0x" << key;
    }
    EXPECT_EQ(message_text(message_key::hit_any_key), "Hit any key to return to system");
    EXPECT_EQ(message_text(message_key::break_report), "*Break*");
}

TEST(ModuleName, IsTheNameWithThreeTrailingSpaces) {
    EXPECT_EQ(module_name, "ZENTU   ");
    EXPECT_EQ(module_name.size(), 8u);
}

}  // namespace
}  // namespace zentu::errors
