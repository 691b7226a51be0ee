// Packing bytes without their spaces, on every road the machine has, against a plain copy.
#include "textfile/text_bytes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zentu::textfile {
namespace {

using Packer = char* (*)(const char*, const char*, char*);

struct Road {
    const char* name;
    Packer pack;
};

const std::vector<Road> roads = {
    {"widest", pack_bytes}, {"shuffled", pack_bytes_shuffled}, {"narrow", pack_bytes_narrow}};

std::string without_spaces(const std::string& text) {
    std::string kept;
    for (const char byte : text) {
        if (byte != ' ') kept += byte;
    }
    return kept;
}

constexpr char canary = '\x5A';
constexpr std::size_t canary_bytes = 80;

/// Packs `text` by `road` into a room of text.size() bytes at `offset` within a wider buffer
/// filled with canary bytes, and checks the returned end, the copy and that no byte outside the
/// room was written.
void expect_packed(const Road& road, const std::string& text, std::size_t offset,
                   const std::string& label) {
    SCOPED_TRACE(std::string(road.name) + " road, " + label);
    // The source alone in its own allocation, so that the sanitizer sees any read past its end.
    const std::vector<char> source(text.begin(), text.end());
    std::vector<char> buffer(offset + text.size() + canary_bytes, canary);
    char* const room = buffer.data() + offset;
    const char* const copy_end = road.pack(source.data(), source.data() + source.size(), room);

    const std::string expected = without_spaces(text);
    ASSERT_EQ(copy_end - room, static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(std::string(room, expected.size()), expected);
    for (std::size_t at = 0; at < offset; ++at) {
        ASSERT_EQ(buffer[at], canary) << "written " << offset - at << " bytes before the room";
    }
    for (std::size_t at = offset + text.size(); at < buffer.size(); ++at) {
        ASSERT_EQ(buffer[at], canary)
            << "written " << at - offset - text.size() + 1 << " bytes past the room";
    }
}

TEST(SpacePacking, HandCases) {
    struct Row {
        const char* label;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"empty", ""},
        {"one space", " "},
        {"one byte", "a"},
        {"spaces around", "  a  "},
        {"words", "The quick brown fox\r\n"},
        {"neighbours of 32 and zero bytes kept", std::string("\x1F \x21\0 \xA0 \xFF", 9)},
        {"all spaces, a vector and a byte", std::string(65, ' ')},
        {"spaces then one byte", std::string(64, ' ') + "x"},
        {"one byte then spaces", "x" + std::string(127, ' ')},
        {"no space, over two vectors", std::string(129, 'y')},
        {"space at each block edge", std::string(7, 'a') + " " + std::string(7, 'b') + "  " +
                                         std::string(14, 'c') + " " + std::string(31, 'd') + " " +
                                         std::string(31, 'e') + "  " + std::string(62, 'f') + " "},
        {"alternating",
         [] {
             std::string text;
             for (int at = 0; at < 200; ++at) text += at % 2 == 0 ? ' ' : static_cast<char>(at);
             return text;
         }()},
    };
    for (const Row& row : rows) {
        for (const Road& road : roads) expect_packed(road, row.text, 0, row.label);
    }
}

TEST(SpacePacking, MatchesPlainCopyOnRandomBytes) {
    std::mt19937 random(20240611);
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
    for (const std::size_t length : {1000U, 4096U + 13U, 65536U + 7U}) lengths.push_back(length);

    for (const int space_percent : {0, 1, 20, 50, 100}) {
        std::bernoulli_distribution is_space(space_percent / 100.0);
        // Every byte value but 32 among the others, so that only byte 32 is left out.
        std::uniform_int_distribution<int> other(0, 254);
        std::uniform_int_distribution<std::size_t> offset(0, 63);
        for (const std::size_t length : lengths) {
            std::string text(length, ' ');
            for (char& byte : text) {
                if (is_space(random)) continue;
                const int value = other(random);
                byte =
                    static_cast<char>(static_cast<unsigned char>(value < 32 ? value : value + 1));
            }
            const std::string label =
                std::to_string(space_percent) + "% spaces, " + std::to_string(length) + " bytes";
            for (const Road& road : roads) expect_packed(road, text, offset(random), label);
        }
    }
}

}  // namespace
}  // namespace zentu::textfile
