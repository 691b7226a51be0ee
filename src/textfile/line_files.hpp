#pragma once
/// Reading and writing text lines on numbered channels: what the paginator uses.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "errors/call_site.hpp"
#include "textfile/channel_table.hpp"
#include "textfile/plain_run_loan.hpp"

namespace zentu::textfile {

class LineFiles : public virtual ChannelTable {
public:
    /// Opens the work file for output, creating it exclusively (never through a link): "File
    /// already open" (55) when an open channel holds the same file, "Path/File access error" (75)
    /// when a read-only file of the name exists, "File already exists" (58) when any other file
    /// of the name exists. No existing file is ever truncated by it. It grants nobody
    /// more than the disk file open on `permissions_channel` does (no such channel: the default
    /// permissions).
    virtual void open_work_file(std::string_view name, std::int16_t channel,
                                std::int16_t permissions_channel, CallSite site = {}) = 0;
    /// -1 when the text of the input channel has ended, else 0.
    virtual std::int16_t end_of_file(std::int16_t channel, CallSite site = {}) = 0;
    /// The next text line of an input channel, without its line end.
    virtual std::string read_line(std::int16_t channel, CallSite site = {}) = 0;
    /// The text and CR LF to an output channel.
    virtual void write_line(std::int16_t channel, std::string_view text, CallSite site = {}) = 0;
    /// Lends `borrow` the runs of plain lines that come next on input channel `from` and writes
    /// what it asks to output channel `to` (see PlainRunLoan). Every borrowed byte is written or
    /// copied into the output's own buffer before this returns, on every road, a failure's
    /// included; a failed write is raised here, at `site`. This version lends nothing (`borrow` is
    /// not called), and so does any channel pair but a disk input and a disk output.
    virtual void lend_plain_runs(std::int16_t /*from*/, std::int16_t /*to*/,
                                 const std::function<void(PlainRunLoan&)>& /*borrow*/,
                                 CallSite /*site*/ = {}) {}
};

}  // namespace zentu::textfile
