#pragma once
/// The writing part of a channel open for output: its buffer, the pieces it gathers and the
/// write-out.

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "errors/call_site.hpp"
#include "errors/error_codes.hpp"
#include "host/dos/dos_files.hpp"
#include "textfile/channel_link.hpp"
#include "textfile/plain_run_loan.hpp"
#include "textfile/text_bytes.hpp"

namespace zentu::textfile {

/// A failed write-out: its error, and whether the channel is closed and freed before it is raised.
struct WriteOutFailure {
    ErrorCode code = error::none;
    bool frees_channel = false;

    /// Whether there is a failure at all (error::none stands for success).
    explicit operator bool() const { return code != error::none; }
};

class OutputChannel {
public:
    /// Writes to what `link` leads to.
    explicit OutputChannel(const ChannelLink& link);

    /// The text and CR LF into the buffer; writes out what fills it. No code: success.
    WriteOutFailure write_line(std::string_view text, CallSite site);
    /// Hands the buffered bytes to the host, cutting the file first when that is pending. No
    /// code: success.
    WriteOutFailure write_out();
    /// The bytes into the buffer, writing out each time it is full.
    WriteOutFailure put(std::string_view bytes) {
        if (bytes.size() <= buffer_.size() - fill_) [[likely]] {
            // The common case: the bytes fit the buffer as they are.
            if (!bytes.empty()) std::memcpy(buffer_.data() + fill_, bytes.data(), bytes.size());
            fill_ += bytes.size();
            return {};
        }
        return put_in_pieces(bytes);
    }
    /// The text and CR LF, as put.
    WriteOutFailure put_line(std::string_view text) {
        static constexpr char line_end[] = {text_byte::cr, text_byte::lf};
        if (auto failure = put(text)) return failure;
        return put(std::string_view(line_end, sizeof line_end));
    }
    /// As put, through `copy`, which only leaves bytes out.
    WriteOutFailure put_through(std::string_view bytes, ShrinkingCopy copy);
    /// Runs of lines one after the other, with `between_line` ahead of each but the first, as put
    /// or, when there is a `copy`, as put_through.
    WriteOutFailure put_runs(std::span<const PlainRun> runs, std::string_view between_line,
                             ShrinkingCopy copy);

    /// The time during which this channel may hold pieces of another channel's bytes, which stay
    /// valid only until that channel reads on or closes. Its end settles every borrowed piece
    /// still waiting, whatever road leaves it (a failure, an exception): the pieces are copied
    /// into the channel's own buffer, where the next write-out or the close finds them.
    class Loan {
    public:
        explicit Loan(OutputChannel& out) : out_(out) {}
        ~Loan();
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;

        /// As put, but a long piece is not copied: it is gathered as it stands, to go out with
        /// the buffer at the next write-out. The piece must stay unchanged until then or until
        /// the loan ends, which settles it.
        WriteOutFailure put_borrowed(std::string_view bytes) {
            // Short pieces cost less copied than as one more piece for the host.
            return bytes.size() < least_borrowed_bytes ? out_.put(bytes) : gather(bytes);
        }
        /// Runs of lines as put_borrowed, one after the other, with `between_line` ahead of each
        /// but the first.
        WriteOutFailure put_borrowed_runs(std::span<const PlainRun> runs,
                                          std::string_view between_line);
        /// Whether borrowed pieces still wait to go out.
        bool holds_pieces() const { return !out_.gathered_.empty(); }

    private:
        /// Runs of plain lines this long go out from the input's buffer as they are.
        static constexpr std::size_t least_borrowed_bytes = 2048;

        WriteOutFailure gather(std::string_view bytes);

        OutputChannel& out_;
    };

private:
    WriteOutFailure put_in_pieces(std::string_view bytes);
    /// As put_runs, in one pass, when they fit the buffer's room together; false when they do
    /// not, and then nothing is put.
    bool put_runs_at_once(std::span<const PlainRun> runs, std::string_view between_line,
                          ShrinkingCopy copy);
    /// The write-out of the gathered pieces and the buffer.
    WriteOutFailure write_out_gathered();
    /// The gathered pieces and the buffer's bytes after them, but for the first `skip` bytes,
    /// copied into a buffer of the channel's own: nothing it holds points elsewhere any more.
    void keep_gathered(std::size_t skip);
    /// The failure of a write-out that the host refused with `status`.
    WriteOutFailure refused(const host::DosStatus& status) const;

    ChannelLink link_;
    std::vector<char> buffer_;
    std::size_t fill_ = 0;  ///< bytes waiting
    /// the pieces waiting ahead of the buffer's bytes from gathered_end_ on, borrowed or slices of
    /// the buffer
    std::vector<std::string_view> gathered_;
    std::size_t gathered_end_ = 0;
    bool truncation_pending_ = false;
};

}  // namespace zentu::textfile
