// Packing a line: its spaces removed.

#include "dialogue/line_packer.hpp"

#include <string>

#include "textfile/space_packing.hpp"

namespace zentu::dialogue {

namespace {
/// The packed copy: the text files' vector copy that leaves out the spaces, on both roads.
constexpr textfile::ShrinkingCopy packed_copy = textfile::pack_bytes;
}  // namespace

void pack_line(ModuleVariables& vars) {
    const std::string& line = vars.current_line;
    std::string packed(line.size(), '\0');
    const char* const end = packed_copy(line.data(), line.data() + line.size(), packed.data());
    packed.resize(static_cast<std::size_t>(end - packed.data()));
    vars.current_line = std::move(packed);
}

void write_packed(textfile::PlainRunLoan& loan, std::span<const textfile::PlainRun> runs,
                  std::string_view between) {
    loan.write_runs(runs, between, packed_copy);
}

}  // namespace zentu::dialogue
