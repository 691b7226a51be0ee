#include "host/system/ascii_case.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zentu::host {
namespace {

// Only the 26 small ASCII letters change: the neighbours of both ranges, the digits, and the
// bytes of code page 437 above 127 (small letters with accents among them) stay as they are.
TEST(AsciiCase, OnlyTheSmallAsciiLettersChange) {
    struct Row {
        std::string text;
        std::string upper;
    };
    const Row rows[] = {
        {"abcxyz", "ABCXYZ"},
        {"ABC XYZ", "ABC XYZ"},
        {"`a{z@Z[", "`A{Z@Z["},
        {"report.txt", "REPORT.TXT"},
        {"c:\\dir\\f1.t~", "C:\\DIR\\F1.T~"},
        {"\x82\x81\xA4\xE1\xFF", "\x82\x81\xA4\xE1\xFF"},
        {std::string("a\0b", 3), std::string("A\0B", 3)},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ascii_upper(row.text), row.upper) << row.text;
        for (std::size_t i = 0; i < row.text.size(); ++i) {
            EXPECT_EQ(ascii_upper(row.text[i]), row.upper[i]) << row.text << " at " << i;
        }
    }
}

}  // namespace
}  // namespace zentu::host
