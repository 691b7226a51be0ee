#pragma once
/// One open channel: its record, its buffer, reading bytes and lines, and the write-out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/call_site.hpp"
#include "errors/error_codes.hpp"
#include "host/dos_files.hpp"
#include "textfile/device_port.hpp"
#include "textfile/full_name.hpp"
#include "textfile/plain_run_loan.hpp"

namespace zentu::textfile {

/// The longest line that read_line hands out, in bytes.
inline constexpr std::size_t longest_line_bytes = 32766;

/// How much a disk channel's own buffer holds: a whole number of the 512-byte logical blocks, so
/// that the host reads ahead and writes behind in large pieces. (A disk input the host can lend
/// is read in larger loans, and long runs of lines go out without passing through the buffer.)
inline constexpr std::size_t disk_transfer_bytes = 64 * 1024;

/// A failed write-out: its error, and whether the channel is closed and freed before it is raised.
struct WriteOutFailure {
    ErrorCode code = error::none;
    bool frees_channel = false;

    /// Whether there is a failure at all (error::none stands for success).
    explicit operator bool() const { return code != error::none; }
};

class Channel {
public:
    /// A channel on a host handle (a disk file, or a character device when `character_device`).
    Channel(host::DosFiles& files, std::int16_t open_mode, host::DosHandle handle,
            bool character_device, FullName full_name, std::optional<host::FileIdentity> identity);
    /// A channel on a device word.
    Channel(host::DosFiles& files, std::int16_t open_mode, DeviceWord word, DevicePort* port);

    std::int16_t mode() const { return mode_; }
    host::DosHandle handle() const { return handle_; }
    bool character_device() const { return character_device_; }
    const std::optional<DeviceWord>& device_word() const { return device_word_; }
    const std::string& full_name() const { return full_name_.text; }
    const std::optional<host::FileIdentity>& identity() const { return identity_; }

    /// -1 when the text has ended, else 0; consumes nothing.
    std::int16_t end_of_file(CallSite site);
    /// The next line by the DOS text rules; `string_memory_bytes` bounds the line (14, 5).
    std::string read_line(std::size_t string_memory_bytes, CallSite site);
    /// The text and CR LF into the buffer; writes out what fills it. No code: success.
    WriteOutFailure write_line(std::string_view text, CallSite site);
    /// Hands the buffered bytes to the host, cutting the file first when that is pending.
    std::optional<WriteOutFailure> write_out();
    /// Lends `borrow` the plain lines (see PlainRunLoan) that lie whole in this input channel's
    /// buffer, writing what it asks to the output channel `out`; every borrowed byte is settled
    /// before this returns, on every road. Returns the first failed write (none: success).
    WriteOutFailure lend_plain_runs(Channel& out,
                                    const std::function<void(PlainRunLoan&)>& borrow,
                                    std::size_t string_memory_bytes);

private:
    static constexpr int end = -1;

    /// The next byte, or `end`; refills the buffer from the host when it is used up.
    int next_byte(CallSite site);
    bool refill(CallSite site);
    void append_checked(std::string& line, std::string_view bytes, std::size_t memory,
                        CallSite site) const;
    WriteOutFailure put(std::string_view bytes);
    /// As put, writing out each time the buffer is full.
    WriteOutFailure put_in_pieces(std::string_view bytes);
    /// As put, through `copy`, which only leaves bytes out.
    WriteOutFailure put_through(std::string_view bytes, ShrinkingCopy copy);
    class Loan;
    /// As put, but a long piece is not copied: it is gathered as it stands, to go out with the
    /// buffer at the next write-out. Only a loan of this channel's bytes lets it: the piece must
    /// stay unchanged until then, and the loan's end settles it, on every road.
    WriteOutFailure put_borrowed(std::string_view bytes, const Loan& loan);
    /// The write-out of the gathered pieces and the buffer.
    std::optional<WriteOutFailure> write_out_gathered();
    /// The gathered pieces and the buffer's bytes after them, but for the first `skip` bytes,
    /// copied into a buffer of the channel's own: nothing it holds points elsewhere any more.
    void keep_gathered(std::size_t skip);
    class Lender;

    host::DosFiles& files_;
    std::int16_t mode_;
    host::DosHandle handle_ = -1;
    bool character_device_ = false;
    std::optional<DeviceWord> device_word_;
    DevicePort* port_ = nullptr;
    FullName full_name_;
    std::optional<host::FileIdentity> identity_;
    std::vector<char> buffer_;
    /// mode 1: the bytes delivered, in the buffer or lent by the host
    const char* bytes_ = nullptr;
    bool lends_ = false;    ///< mode 1 on a disk file: the host lends the bytes where it can
    std::size_t fill_ = 0;  ///< mode 1: bytes delivered; mode 2: bytes waiting
    /// mode 2: the pieces waiting ahead of the buffer's bytes from gathered_end_ on, borrowed
    /// or slices of the buffer
    std::vector<std::string_view> gathered_;
    std::size_t gathered_end_ = 0;
    std::size_t position_ = 0;  ///< mode 1: the next byte to hand out
    bool more_data_ = true;
    bool truncation_pending_ = false;
};

}  // namespace zentu::textfile
