// Packing a line: its spaces removed.

#include "dialogue/line_packer.hpp"

#include <algorithm>

namespace zentu::dialogue {

void pack_line(ModuleVariables& vars) {
    auto& line = vars.current_line;
    line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
}

}  // namespace zentu::dialogue
