#pragma once
/// The loan of an input channel's runs of plain lines to a borrower, writing to an output
/// channel: what the borrower sees (runs lent from the input's bytes, and their gathered write),
/// and the one lender.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace zentu::textfile {

class InputChannel;
class OutputChannel;
struct WriteOutFailure;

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
    /// Runs of the plain lines next on the input, one after the other, taken as read: the i-th
    /// of at most `max_lines[i]` lines. It stops after the first run shorter than asked, since
    /// the line after it is not plain or does not lie whole in the input's buffer (read_line then
    /// reads it). Returns how many of `runs` it filled, each with at least one line; none when
    /// the next line is such a line.
    virtual std::size_t next_runs(std::span<const std::size_t> max_lines,
                                  std::span<PlainRun> runs) = 0;
    /// Runs this loan lent, to the output in order, with the text `between` and CR LF ahead of
    /// each run but the first: through `copy` when there is one, else as they stand (long runs
    /// are not copied but gathered, to go out with the output's buffer).
    virtual void write_runs(std::span<const PlainRun> runs, std::string_view between,
                            ShrinkingCopy copy) = 0;
    /// The text and CR LF to the output, as write_line.
    virtual void write_line(std::string_view text) = 0;

protected:
    ~PlainRunLoan() = default;
};

/// Lends `borrow` the plain lines (see PlainRunLoan) that lie whole in the buffer of `in`, writing
/// what it asks to `out`; every borrowed byte is written or copied into `out`'s own buffer before
/// this returns, on every road. Returns the first failed write (none: success).
WriteOutFailure lend_plain_runs(InputChannel& in, OutputChannel& out,
                                const std::function<void(PlainRunLoan&)>& borrow,
                                std::size_t string_memory_bytes);

}  // namespace zentu::textfile
