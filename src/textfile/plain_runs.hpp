#pragma once
/// Runs of plain lines in a disk file's buffer (lines that read_line and write_line would carry
/// over unchanged), and the bytes that stop a plain stretch of a line, found by vector scans.

#include <cstddef>

namespace zentu::textfile {

/// How many lines and bytes a run of plain lines takes.
struct PlainRunSize {
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

/// The run of plain lines from offset `first` of `bytes` [0, size): at most `max_lines` lines,
/// each shorter than `refused_length` bytes. A plain line ends in CR LF and holds no other CR,
/// no LF, NUL or Ctrl-Z, and is not a form feed alone. The run ends before the first line that
/// is not plain or does not end inside [first, size). Uses the widest vectors the machine has.
PlainRunSize plain_run(const char* bytes, std::size_t first, std::size_t size,
                       std::size_t max_lines, std::size_t refused_length);

/// As plain_run, by sixteen-byte vectors whatever the machine has, so that both roads can be
/// compared.
PlainRunSize plain_run_narrow(const char* bytes, std::size_t first, std::size_t size,
                              std::size_t max_lines, std::size_t refused_length);

/// The offset of the first byte at or after `from` of `bytes` [0, size) that a line of a disk
/// file does not take as it comes (CR, LF, NUL, Ctrl-Z), or `size` when there is none; by
/// sixteen-byte vectors, 64 bytes at a time.
std::size_t next_line_stop(const char* bytes, std::size_t from, std::size_t size);

}  // namespace zentu::textfile
