#pragma once
/// The loan of an input channel's runs of plain lines to a borrower, writing to an output channel.

#include <cstddef>
#include <functional>

#include "textfile/input_channel.hpp"
#include "textfile/output_channel.hpp"
#include "textfile/plain_run_loan.hpp"

namespace zentu::textfile {

/// Lends `borrow` the plain lines (see PlainRunLoan) that lie whole in the buffer of `in`, writing
/// what it asks to `out`; every borrowed byte is written or copied into `out`'s own buffer before
/// this returns, on every road. Returns the first failed write (none: success).
WriteOutFailure lend_plain_runs(InputChannel& in, OutputChannel& out,
                                const std::function<void(PlainRunLoan&)>& borrow,
                                std::size_t string_memory_bytes);

}  // namespace zentu::textfile
