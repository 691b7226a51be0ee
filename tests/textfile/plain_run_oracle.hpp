#pragma once
/// The run of plain lines found line by line: the oracle of the vector scans, in the tests and
/// the fuzz target.

#include <cstddef>

#include "textfile/text_bytes.hpp"

namespace zentu::textfile {

/// The run found line by line: a line is taken while it ends in CR LF inside [first, size),
/// holds no other CR, no LF, NUL or Ctrl-Z, is not a form feed alone and is shorter than
/// `refused_length`.
inline PlainRunSize line_by_line(const char* bytes, std::size_t first, std::size_t size,
                                 std::size_t max_lines, std::size_t refused_length) {
    PlainRunSize run;
    std::size_t line_start = first;
    while (run.lines < max_lines) {
        std::size_t end = line_start;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\0' &&
               bytes[end] != '\x1a') {
            ++end;
        }
        if (end + 1 >= size || bytes[end] != '\r' || bytes[end + 1] != '\n') break;
        const std::size_t length = end - line_start;
        if (length >= refused_length) break;
        if (length == 1 && bytes[line_start] == '\f') break;
        ++run.lines;
        line_start = end + 2;
    }
    run.bytes = line_start - first;
    return run;
}

}  // namespace zentu::textfile
