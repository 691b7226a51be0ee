// The line reader, the paginator and the packer on arbitrary bytes: the conversion with runs of
// plain lines gives the work file, the page line count and the error of the line-by-line road,
// and the vector scans for runs find what a line-by-line reading finds.
//
// Input: one control byte (bit 0: pack mode; bit 1: a small string memory; bits 2 to 4: the
// longest line the scans take; bits 5 to 7: how many lines they may take), then the file's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialogue/plain_line_roads.hpp"
#include "support/temp_directory.hpp"
#include "textfile/plain_run_oracle.hpp"
#include "textfile/text_bytes.hpp"

namespace {

using namespace zentu;

void compare_scans(const char* bytes, std::size_t size, std::uint8_t control) {
    constexpr std::size_t refused_lengths[] = {1, 2, 63, 64, 65, 151, 4000, 32767};
    constexpr std::size_t line_counts[] = {0, 1, 2, 7, 17, 59, 64, 1000};
    const std::size_t refused_length = refused_lengths[(control >> 2) & 7];
    const std::size_t max_lines = line_counts[control >> 5];
    // From the start and from the start of the second line, to the end of the bytes.
    std::size_t second_line = 0;
    while (second_line < size && bytes[second_line] != '\n') ++second_line;
    for (const std::size_t first : {std::size_t{0}, second_line < size ? second_line + 1 : size}) {
        const textfile::PlainRunSize expected =
            textfile::line_by_line(bytes, first, size, max_lines, refused_length);
        const textfile::PlainRunSize wide =
            textfile::plain_run(bytes, first, size, max_lines, refused_length);
        const textfile::PlainRunSize narrow =
            textfile::plain_run_narrow(bytes, first, size, max_lines, refused_length);
        if (wide.lines != expected.lines || wide.bytes != expected.bytes) std::abort();
        if (narrow.lines != expected.lines || narrow.bytes != expected.bytes) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    compare_scans(bytes, size - 1, control);

    static const fakes::TempDirectory dir;
    const std::string input(bytes, size - 1);
    const auto pack_mode = static_cast<std::int16_t>(control & 1);
    const std::size_t memory = (control & 2) != 0 ? 300 : textfile::default_string_memory_bytes;
    const dialogue::Outcome runs = dialogue::convert(input, pack_mode, true, memory, dir);
    const dialogue::Outcome single = dialogue::convert(input, pack_mode, false, memory, dir);
    if (runs.work_file != single.work_file) std::abort();
    if (runs.error != single.error || runs.page_line_count != single.page_line_count) std::abort();
    return 0;
}
