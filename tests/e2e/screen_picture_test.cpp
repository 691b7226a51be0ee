// The committed picture of the first screen (docs/screen.svg) is what the program draws.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "screen_picture.hpp"

namespace zentu::e2e {
namespace {

// A file that cannot be opened reads as an empty string, so a missing picture shows up as a failed
// comparison.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The comparison is byte for byte, so a change in how the SVG is written fails it as well as a
// change on the screen.
TEST(ScreenPicture, CommittedPictureShowsTheFirstScreen) {
    const std::string committed_path = std::string(ZENTU_SOURCE_DIR) + "/docs/screen.svg";
    const std::string drawn = first_screen_svg();
    const std::string fresh_path =
        ::testing::TempDir() + "zentu-screen-" + std::to_string(::getpid()) + ".svg";
    // The unnamed stream closes at the end of this statement, so the file is complete before a
    // failure message names it.
    std::ofstream(fresh_path, std::ios::binary | std::ios::trunc) << drawn;
    EXPECT_EQ(read_file(committed_path), drawn)
        << "docs/screen.svg no longer shows the first screen; the new picture is " << fresh_path
        << " (scripts/screen-picture writes it to docs/screen.svg)";
}

}  // namespace
}  // namespace zentu::e2e
