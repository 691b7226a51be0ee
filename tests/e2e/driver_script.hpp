#pragma once
/// Runs of the screen driver: a script in a temporary file, and the colours the screen should show.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty_vterm.hpp"

namespace zentu::e2e {

/// A temporary file, removed again with this object.
class TempFile {
public:
    explicit TempFile(std::string_view contents = {});
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    std::string contents() const;

private:
    std::string path_;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

/// The screen driver running `script` (one command per line).
class DriverScript {
public:
    explicit DriverScript(std::string_view script) : file_(script) {}
    ChildSpec child(Environment environment = {}, std::string stdout_path = {}) const;

private:
    TempFile file_;
};

/// How the program's colours reach the terminal, as the environment selects it.
enum class ColourKind { ansi16, truecolor };

/// The terminal colour that shows PC colour `pc` (0 to 15): the ANSI colour of the same name, or
/// the VGA palette's exact colour.
CellColour pc_colour(int pc, ColourKind kind);

}  // namespace zentu::e2e
