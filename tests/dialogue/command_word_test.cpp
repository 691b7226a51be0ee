/*
 * Checks how program arguments become a command tail, led by a space and ended by a carriage
 * return, and how such a tail becomes the dialogue's command word.
 */
#include "dialogue/command_word.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace zentu::dialogue {
namespace {

// Outer spaces go but tabs stay, a carriage return or NUL ends the word, and the byte E4 keeps its
// value. The `s` suffix keeps the NUL inside the literal.
TEST(CommandWord, FormsTheWordFromTheTail) {
    struct Row {
        std::string tail;
        std::string word;
    };
    const std::vector<Row> rows = {
        {" \r"s, ""},           {" ff\r"s, "FF"},
        {" fF\r"s, "FF"},       {"    FF   \r"s, "FF"},
        {" FF1\r"s, "FF1"},     {" FF\t\r"s, "FF\t"},
        {" f f\r"s, "F F"},     {" FF other\r"s, "FF OTHER"},
        {" -\r"s, "-"},         {" \tff\r"s, "\tFF"},
        {" ff\0zz\r"s, "FF"},   {" ab\rcd"s, "AB"},
        {" \xe4x\r"s, "\xe4X"},
    };
    for (const auto& row : rows) EXPECT_EQ(command_word(row.tail), row.word) << row.tail;
}

TEST(CommandWord, TailJoinsArgumentsAndCutsAt126Bytes) {
    const char* args[] = {"zentu", "ff", "x"};
    EXPECT_EQ(command_tail(3, args), " ff x\r");
    const char* none[] = {"zentu"};
    EXPECT_EQ(command_tail(1, none), " \r");
    const std::string long_arg(200, 'a');
    const char* long_args[] = {"zentu", long_arg.c_str()};
    const std::string tail = command_tail(2, long_args);
    // The space and 125 of the 200 letters make 126 bytes; the carriage return comes on top.
    EXPECT_EQ(tail.size(), 127u);
    EXPECT_EQ(tail.back(), '\r');
}

}  // namespace
}  // namespace zentu::dialogue
