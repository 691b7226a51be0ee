#include "errors/messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace zentu::errors {
namespace {

struct MessageRow {
    ErrorCode code;
    std::string_view text;
};

TEST(ErrorMessage, EveryNumberedErrorWithATextHasItExactly) {
    const std::vector<MessageRow> rows = {
        {2, "Syntax error"},
        {3, "RETURN without GOSUB"},
        {4, "Out of DATA"},
        {5, "Illegal function call"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {9, "Subscript out of range"},
        {10, "Duplicate definition"},
        {11, "Division by zero"},
        {13, "Type mismatch"},
        {14, "Out of string space"},
        {16, "String formula too complex"},
        {19, "No RESUME"},
        {20, "RESUME without error"},
        {24, "Device timeout"},
        {25, "Device fault"},
        {27, "Out of paper"},
        {39, "CASE ELSE expected"},
        {40, "Variable required"},
        {50, "FIELD overflow"},
        {51, "Internal error"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {54, "Bad file mode"},
        {55, "File already open"},
        {56, "FIELD statement active"},
        {57, "Device I/O error"},
        {58, "File already exists"},
        {59, "Bad record length"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {63, "Bad record number"},
        {64, "Bad file name"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {69, "Communication-buffer overflow"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk-media error"},
        {73, "Advanced feature unavailable"},
        {74, "Rename across disks"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {255, "Unprintable error"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(error_message(row.code), row.text) << "error " << row.code;
    }
}

TEST(ErrorMessage, EveryNumberWithoutARowIsUnprintable) {
    const std::vector<ErrorCode> with_text = {
        2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24, 25, 27, 39, 40, 50, 51, 52,
        53, 54, 55, 56, 57, 58, 59, 61, 62, 63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76};
    for (ErrorCode code = 0; code < 255; ++code) {
        if (std::find(with_text.begin(), with_text.end(), code) != with_text.end()) continue;
        EXPECT_EQ(error_message(code), "Unprintable error") << "error " << code;
    }
    for (ErrorCode code : {ErrorCode{1}, ErrorCode{8}, ErrorCode{12}, ErrorCode{60}}) {
        EXPECT_EQ(error_message(code), "Unprintable error") << "error " << code;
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
