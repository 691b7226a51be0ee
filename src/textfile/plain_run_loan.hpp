#pragma once
/// Runs of plain lines lent from an input channel's bytes, and their gathered write to an output
/// channel, for as long as a loan lasts.

#include <cstddef>
#include <string_view>

namespace zentu::textfile {

/// Plain lines that come next on an input channel, as they lie in its buffer: `lines` whole
/// lines, each with its CR LF. The view is valid only inside the loan that lent it.
struct PlainRun {
    std::string_view bytes;
    std::size_t lines = 0;
};

/// A copy of [from, end) to `to` that may only leave bytes out (to has room for all of them);
/// returns the end of the copy.
using ShrinkingCopy = char* (*)(const char* from, const char* end, char* to);

/// What a loan offers its borrower. A plain line ends in CR LF, holds no other CR, no LF, NUL or
/// Ctrl-Z, is not a form-feed line and is short enough for read_line: read and written again it
/// is the same bytes. After a failed write the loan lends nothing more and writes nothing; the
/// failure is raised when the loan ends.
class PlainRunLoan {
public:
    /// The plain lines next on the input, at most `max_lines`, taken as read; none when the next
    /// line is not plain or does not lie whole in the input's buffer (read_line then reads it).
    virtual PlainRun next_run(std::size_t max_lines) = 0;
    /// The bytes of a run this loan lent, to the output as they stand: long runs are not copied
    /// but gathered, to go out with the output's buffer.
    virtual void write_run(std::string_view bytes) = 0;
    /// The bytes of a run this loan lent, to the output through `copy`.
    virtual void write_run_through(std::string_view bytes, ShrinkingCopy copy) = 0;
    /// The text and CR LF to the output, as write_line.
    virtual void write_line(std::string_view text) = 0;

protected:
    ~PlainRunLoan() = default;
};

}  // namespace zentu::textfile
