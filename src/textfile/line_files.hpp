#pragma once
/// Reading and writing text lines on numbered channels: what the paginator uses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "errors/call_site.hpp"
#include "textfile/channel_table.hpp"

namespace zentu::textfile {

class LineFiles : public virtual ChannelTable {
public:
    /// Opens the work file for output, creating it exclusively (never through a link): 55 when an
    /// open channel holds the same file, 75 when a read-only file of the name exists, 58 when any
    /// other file of the name exists. No existing file is ever truncated by it.
    virtual void open_work_file(std::string_view name, std::int16_t channel,
                                CallSite site = {}) = 0;
    /// -1 when the text of the input channel has ended, else 0.
    virtual std::int16_t end_of_file(std::int16_t channel, CallSite site = {}) = 0;
    /// The next text line of an input channel, without its line end.
    virtual std::string read_line(std::int16_t channel, CallSite site = {}) = 0;
    /// The text and CR LF to an output channel.
    virtual void write_line(std::int16_t channel, std::string_view text, CallSite site = {}) = 0;
    /// Copies the plain lines that come next on input channel `from` to output channel `to`,
    /// giving the same bytes as read_line and write_line would (without bytes 32 when
    /// `drop_spaces`), and returns how many it copied. A plain line ends in CR LF, holds no NUL,
    /// LF or Ctrl-Z, is not a form-feed line and is short enough for read_line; the copy stops
    /// before any other line, which read_line then reads. Each line takes the page rule:
    /// when `page_lines` (the lines on the page) has reached `page_threshold`, a form-feed line
    /// goes out ahead of it and the new page starts with it uncounted (0); otherwise it counts
    /// one. This version copies none.
    virtual std::size_t copy_plain_lines(std::int16_t /*from*/, std::int16_t /*to*/,
                                         std::int16_t& /*page_lines*/,
                                         std::int16_t /*page_threshold*/, bool /*drop_spaces*/,
                                         CallSite /*site*/ = {}) {
        return 0;
    }
};

}  // namespace zentu::textfile
