/*
 * Puts a script into a fresh temporary file, passes its path to the screen driver, and works out
 * which terminal colour a PC colour number should appear as. The child spec carries only the path,
 * so the DriverScript must outlive the child's reading of it.
 */
#include "driver_script.hpp"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zentu::e2e {
namespace {

/// The VGA text palette in PC colour order.
constexpr std::array<Rgb, 16> vga_palette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

/// ANSI colour number of each PC colour: the PC order has blue and red swapped.
constexpr std::array<int, 16> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace

TempFile::TempFile(std::string_view contents) {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory != nullptr ? directory : "/tmp") + "/e2e-XXXXXX";
    // mkstemp overwrites the six X's in place, so `pattern` holds the real name only after this
    // call.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    path_ = pattern;
    const auto written = write(fd, contents.data(), contents.size());
    close(fd);
    // A partial write counts as a failure too; the descriptor is already closed when this throws.
    if (written != static_cast<ssize_t>(contents.size())) throw std::runtime_error("write failed");
}

TempFile::~TempFile() {
    std::remove(path_.c_str());
}

// Reads the file afresh on each call, so output a child has added since shows up; binary mode
// keeps CR LF intact.
std::string TempFile::contents() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

ChildSpec DriverScript::child(Environment environment, std::string stdout_path) const {
    return {{SCREEN_DRIVER_PATH, file_.path()}, std::move(environment), std::move(stdout_path), {}};
}

CellColour pc_colour(int pc, ColourKind kind) {
    const auto index = static_cast<std::size_t>(pc);
    if (kind == ColourKind::truecolor) return {CellColour::Kind::rgb, -1, vga_palette[index]};
    // PC colour 4 (red) becomes index 1 here, but AA0000 in truecolor.
    return {CellColour::Kind::indexed, ansi_of_pc[index], {}};
}

}  // namespace zentu::e2e
