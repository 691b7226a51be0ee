/*
 * Checks the table from code page 437 bytes to Unicode, its UTF-8 form and the reverse lookup
 * against one another. A few glyphs are fixed by hand, then all 256 bytes are decoded back to the
 * table's code points, and finally the code points are looked up to give their bytes again. An
 * error shared by the table and its UTF-8 form can only be caught by the fixed rows.
 */
#include "host/screen/cp437.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace zentu::host {
namespace {

TEST(Cp437, GlyphsOfTheControlRangeAndOfTheLookAlikes) {
    struct Row {
        std::uint8_t byte;
        char32_t code_point;
        std::string_view utf8;
    };
    // Control bytes have glyphs too, so 0x0A is a drawn character and no line feed. Where Unicode
    // has similar signs the choice is fixed here: 0xE1 is the sharp s, not beta, and 0xE6 the
    // micro sign, not mu.
    const std::vector<Row> rows = {
        {0x00, U' ', " "},           {0x01, U'\u263A', "\u263A"}, {0x07, U'\u2022', "\u2022"},
        {0x0A, U'\u25D9', "\u25D9"}, {0x0D, U'\u266A', "\u266A"}, {0x14, U'\u00B6', "\u00B6"},
        {0x1B, U'\u2190', "\u2190"}, {0x1F, U'\u25BC', "\u25BC"}, {0x20, U' ', " "},
        {0x41, U'A', "A"},           {0x7E, U'~', "~"},           {0x7F, U'\u2302', "\u2302"},
        {0x80, U'\u00C7', "\u00C7"}, {0x9E, U'\u20A7', "\u20A7"}, {0xA9, U'\u2310', "\u2310"},
        {0xB3, U'\u2502', "\u2502"}, {0xC9, U'\u2554', "\u2554"}, {0xDB, U'\u2588', "\u2588"},
        {0xE1, U'\u00DF', "\u00DF"}, {0xE6, U'\u00B5', "\u00B5"}, {0xEE, U'\u03B5', "\u03B5"},
        {0xF9, U'\u2219', "\u2219"}, {0xFA, U'\u00B7', "\u00B7"}, {0xFE, U'\u25A0', "\u25A0"},
        {0xFF, U'\u00A0', "\u00A0"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cp437_code_points[row.byte], row.code_point) << int{row.byte};
        EXPECT_EQ(cp437_utf8(row.byte), row.utf8) << int{row.byte};
    }
}

TEST(Cp437, EveryGlyphIsOneVisibleUtf8Character) {
    for (int b = 0; b < 256; ++b) {
        const std::string_view utf8 = cp437_utf8(static_cast<std::uint8_t>(b));
        const char32_t cp = cp437_code_points[static_cast<std::size_t>(b)];
        // This must stop the test on failure, since the first byte is read next.
        ASSERT_FALSE(utf8.empty()) << b;
        const auto lead = static_cast<unsigned char>(utf8[0]);
        // Decode and compare with the table.
        char32_t decoded = 0;
        if (lead < 0x80) {
            ASSERT_EQ(utf8.size(), 1u) << b;
            decoded = lead;
        } else {
            // The lead byte's top bits give the length; an unsuitable lead gives 0, which cannot
            // equal the size of a non-empty text. For C3 A9 the length is 2, and 3 shifted by six
            // bits with 0x29 added is 0xE9.
            const std::size_t length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 0;
            ASSERT_EQ(utf8.size(), length) << b;
            decoded = lead & (length == 2 ? 0x1F : 0x0F);
            for (std::size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(utf8[k]);
                ASSERT_EQ(next & 0xC0, 0x80) << b;
                decoded = decoded << 6 | (next & 0x3F);
            }
        }
        EXPECT_EQ(decoded, cp) << b;
        // No glyph may be a control character, as a terminal would act on it instead of drawing
        // it.
        EXPECT_TRUE(cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0)) << b;
    }
}

TEST(Cp437, ReverseLookupFindsEveryByteButTheBlank) {
    std::set<char32_t> seen;
    // Byte 0 is left out because it shares the space with 0x20, and the lookup answers 0x20 for
    // it.
    for (int b = 1; b < 256; ++b) {
        const char32_t cp = cp437_code_points[static_cast<std::size_t>(b)];
        EXPECT_TRUE(seen.insert(cp).second) << "code point used twice by byte " << b;
        EXPECT_EQ(cp437_from_code_point(cp), std::optional<std::uint8_t>(b)) << b;
    }
    EXPECT_EQ(cp437_from_code_point(U' '), std::optional<std::uint8_t>(0x20));
    EXPECT_EQ(cp437_from_code_point(U'\u00E9'), std::optional<std::uint8_t>(0x82));
    // The control characters 0x07 and 0x1B are absent although the bytes 0x07 and 0x1B have
    // glyphs: the lookup goes by the glyph's code point, not by the byte's number.
    for (const char32_t absent : {U'\0', U'\x07', U'\x1B', U'\u20AC', U'\u00E3', U'\U0001F600'})
        EXPECT_EQ(cp437_from_code_point(absent), std::nullopt) << std::uint32_t{absent};
}

}  // namespace
}  // namespace zentu::host
