#include "textfile/channel.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "errors/raise_error.hpp"
#include "textfile/dos_answers.hpp"
#include "textfile/plain_runs.hpp"
#include "textfile/text_bytes.hpp"
#include "textfile/text_files.hpp"

namespace zentu::textfile {

namespace {

using text_byte::cr;
using text_byte::ctrl_z;
using text_byte::lf;
using text_byte::nul;

/// Bytes that stop the scan for plain line bytes; byte 26 only on a disk file.
constexpr std::array<bool, 256> stops(bool disk) {
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>(cr)] = true;
    table[static_cast<unsigned char>(lf)] = true;
    table[static_cast<unsigned char>(nul)] = true;
    table[static_cast<unsigned char>(ctrl_z)] = disk;
    return table;
}
constexpr std::array<bool, 256> disk_stops = stops(true);
constexpr std::array<bool, 256> device_stops = stops(false);

/// The bytes of a disk file that a line does not take as they come (CR, LF, NUL, Ctrl-Z) among
/// the 64 from `at` (fewer when `end` comes first), as a mask with bit i for at[i].
std::uint64_t stop_mask(const char* at, const char* end) {
    constexpr std::ptrdiff_t block_bytes = 64;
#if defined(__SSE2__)
    if (end - at >= block_bytes) {
        // Most blocks hold no byte below 27 at all: two instructions a vector tell.
        const __m128i highest_stop = _mm_set1_epi8(ctrl_z);
        __m128i low = _mm_setzero_si128();
        for (int part = 0; part < 4; ++part) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
            low = _mm_or_si128(low, _mm_cmpeq_epi8(_mm_min_epu8(block, highest_stop), block));
        }
        if (_mm_movemask_epi8(low) == 0) return 0;
        const __m128i crs = _mm_set1_epi8(cr);
        const __m128i lfs = _mm_set1_epi8(lf);
        const __m128i nuls = _mm_setzero_si128();
        const __m128i ctrl_zs = _mm_set1_epi8(ctrl_z);
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
            const __m128i line_ends =
                _mm_or_si128(_mm_cmpeq_epi8(block, crs), _mm_cmpeq_epi8(block, lfs));
            const __m128i others =
                _mm_or_si128(_mm_cmpeq_epi8(block, nuls), _mm_cmpeq_epi8(block, ctrl_zs));
            const auto hits =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(line_ends, others)));
            mask |= static_cast<std::uint64_t>(hits) << (16 * part);
        }
        return mask;
    }
#endif
    std::uint64_t mask = 0;
    const std::ptrdiff_t count = std::min(end - at, block_bytes);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        if (disk_stops[static_cast<unsigned char>(at[i])]) mask |= std::uint64_t{1} << i;
    }
    return mask;
}

/// Finds the stops of a disk file's buffer in order, a 64-byte mask at a time, so that short
/// lines cost a few instructions each.
class StopScanner {
public:
    StopScanner(const char* bytes, std::size_t size) : bytes_(bytes), size_(size), block_(size) {}

    /// The offset of the first stop at or after `from`, or the size when there is none.
    std::size_t next_stop(std::size_t from) {
        while (from < size_) {
            if (from < block_ || from - block_ >= 64) {
                block_ = from;
                mask_ = stop_mask(bytes_ + from, bytes_ + size_);
            }
            const std::uint64_t ahead = mask_ >> (from - block_);
            if (ahead != 0) return from + static_cast<std::size_t>(__builtin_ctzll(ahead));
            from = block_ + 64;
        }
        return size_;
    }

private:
    const char* bytes_;
    std::size_t size_;
    std::size_t block_;  ///< where the mask starts; `size_` before the first one
    std::uint64_t mask_ = 0;
};

/// The shortest line that read_line refuses: assembling a line needs room for about twice its
/// length in the string memory (14), and no line reaches 32,767 bytes (5).
std::size_t first_refused_length(std::size_t string_memory_bytes) {
    return std::min(string_memory_bytes / 2 + 1, longest_line_bytes + 1);
}

/// How many bytes a disk input channel asks the host to lend at a time.
constexpr std::size_t lent_bytes = 2 * 1024 * 1024;
/// Runs of plain lines this long go out from the input's buffer as they are; shorter ones are
/// copied into the output's buffer, which costs less than one more piece for the host.
constexpr std::size_t least_borrowed_bytes = 2048;
/// How many pieces an output channel gathers before it writes them out.
constexpr std::size_t most_gathered_pieces = 1000;

/// A character device moves one byte at a time; its output goes out line by line.
constexpr std::size_t device_input_bytes = 1;
constexpr std::size_t device_output_bytes = 512;

}  // namespace

Channel::Channel(host::DosFiles& files, std::int16_t open_mode, host::DosHandle handle,
                 bool character_device, FullName full_name,
                 std::optional<host::FileIdentity> identity)
    : files_(files),
      mode_(open_mode),
      handle_(handle),
      character_device_(character_device),
      full_name_(std::move(full_name)),
      identity_(identity) {
    if (open_mode == mode::input) {
        buffer_.resize(character_device ? device_input_bytes : disk_transfer_bytes);
        lends_ = !character_device;
    } else if (open_mode == mode::output) {
        buffer_.resize(character_device ? device_output_bytes : disk_transfer_bytes);
        truncation_pending_ = !character_device;
    }
    bytes_ = buffer_.data();
}

Channel::Channel(host::DosFiles& files, std::int16_t open_mode, DeviceWord word, DevicePort* port)
    : files_(files), mode_(open_mode), character_device_(true), device_word_(word), port_(port) {
    buffer_.resize(device_input_bytes);
    bytes_ = buffer_.data();
}

bool Channel::refill(CallSite site) {
    if (!more_data_) return false;
    position_ = 0;
    fill_ = 0;
    if (device_word_) {
        const auto byte = port_ != nullptr ? port_->receive(site) : std::nullopt;
        if (!byte) {
            more_data_ = false;
            return false;
        }
        buffer_[0] = *byte;
        bytes_ = buffer_.data();
        fill_ = 1;
        return true;
    }
    if (lends_) {
        // A disk file lends its bytes where the host can: no copy into the buffer.
        const auto lent = files_.read_lent(handle_, lent_bytes);
        if (!lent.ok()) raise_error(transfer_error(lent.status, character_device_), site);
        if (lent.value) {
            bytes_ = lent.value->data();
            fill_ = lent.value->size();
            more_data_ = fill_ > 0;
            return more_data_;
        }
        lends_ = false;
    }
    bytes_ = buffer_.data();
    const auto delivered = files_.read(handle_, buffer_);
    if (!delivered.ok()) raise_error(transfer_error(delivered.status, character_device_), site);
    if (delivered.value == 0) {
        more_data_ = false;
        return false;
    }
    fill_ = delivered.value;
    return true;
}

int Channel::next_byte(CallSite site) {
    if (position_ == fill_ && !refill(site)) return end;
    const char byte = bytes_[position_++];
    if (byte == ctrl_z && !character_device_) {
        // Nothing after the first Ctrl-Z of a disk file is ever handed out.
        --position_;
        fill_ = position_;
        more_data_ = false;
        return end;
    }
    return static_cast<unsigned char>(byte);
}

std::int16_t Channel::end_of_file(CallSite site) {
    if (mode_ != mode::input) return 0;
    if (next_byte(site) == end) return -1;
    --position_;
    return 0;
}

void Channel::append_checked(std::string& line, std::string_view bytes, std::size_t memory,
                             CallSite site) const {
    const std::size_t length = line.size() + bytes.size();
    if (length >= first_refused_length(memory)) {
        const bool without_room = memory / 2 + 1 < longest_line_bytes + 1;
        raise_error(without_room ? error::out_of_string_space : error::illegal_function_call, site);
    }
    line.append(bytes);
}

std::string Channel::read_line(std::size_t string_memory_bytes, CallSite site) {
    if (next_byte(site) == end) raise_error(error::input_past_end, site);
    --position_;
    std::string line;
    for (;;) {
        // Plain bytes go into the line a run at a time.
        const std::size_t start = position_;
        std::size_t scan = start;
        if (character_device_) {
            while (scan < fill_ && !device_stops[static_cast<unsigned char>(bytes_[scan])]) ++scan;
        } else {
            scan = StopScanner(bytes_, fill_).next_stop(start);
        }
        if (scan > start) {
            append_checked(line, std::string_view(bytes_ + start, scan - start),
                           string_memory_bytes, site);
            position_ = scan;
        }
        const int byte = next_byte(site);
        if (byte == end) return line;
        if (byte == cr) {
            const int after = next_byte(site);
            if (after != end && after != lf) --position_;
            return line;
        }
        if (byte == lf) {
            // An LF stays in the line, with the LFs right after it and a CR that follows them.
            append_checked(line, std::string_view(&lf, 1), string_memory_bytes, site);
            int after = next_byte(site);
            while (after == lf) {
                append_checked(line, std::string_view(&lf, 1), string_memory_bytes, site);
                after = next_byte(site);
            }
            if (after == cr) {
                append_checked(line, std::string_view(&cr, 1), string_memory_bytes, site);
            } else if (after != end) {
                --position_;
            }
            continue;
        }
        if (byte == nul) continue;
        const char plain = static_cast<char>(byte);  // Ctrl-Z from a character device
        append_checked(line, std::string_view(&plain, 1), string_memory_bytes, site);
    }
}

inline WriteOutFailure Channel::put(std::string_view bytes) {
    if (bytes.size() <= buffer_.size() - fill_) [[likely]] {
        // The common case: the bytes fit the buffer as they are.
        if (!bytes.empty()) std::memcpy(buffer_.data() + fill_, bytes.data(), bytes.size());
        fill_ += bytes.size();
        return {};
    }
    return put_in_pieces(bytes);
}

WriteOutFailure Channel::put_in_pieces(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fill_ == buffer_.size()) {
            if (auto failure = write_out()) return *failure;
        }
        const std::size_t count = std::min(bytes.size(), buffer_.size() - fill_);
        std::memcpy(buffer_.data() + fill_, bytes.data(), count);
        fill_ += count;
        bytes.remove_prefix(count);
    }
    return {};
}

WriteOutFailure Channel::put_through(std::string_view bytes, ShrinkingCopy copy) {
    while (!bytes.empty()) {
        if (fill_ == buffer_.size()) {
            if (auto failure = write_out()) return *failure;
        }
        // The copy only shrinks the bytes, so a piece as large as the free room always fits.
        const std::size_t count = std::min(bytes.size(), buffer_.size() - fill_);
        const char* const copy_end =
            copy(bytes.data(), bytes.data() + count, buffer_.data() + fill_);
        fill_ = static_cast<std::size_t>(copy_end - buffer_.data());
        bytes.remove_prefix(count);
    }
    return {};
}

/// The time during which an output channel may hold pieces of an input channel's bytes, which
/// stay valid only until that channel reads on or closes. Its end settles every borrowed piece
/// still waiting, whatever road leaves it (a failure, an exception): the pieces are copied into
/// the output channel's own buffer, where the next write-out or the close finds them.
class Channel::Loan {
public:
    explicit Loan(Channel& out) : out_(out) {}
    ~Loan() {
        if (out_.gathered_.empty()) return;
        try {
            out_.keep_gathered(0);
        } catch (const std::bad_alloc&) {
            // No room for a copy: the pieces are dropped rather than left pointing at bytes
            // that go away. A failure is on its way out already: this road writes nothing more.
            out_.gathered_.clear();
            out_.gathered_end_ = 0;
            out_.fill_ = 0;
        }
    }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;

private:
    Channel& out_;
};

WriteOutFailure Channel::put_borrowed(std::string_view bytes, const Loan& /*loan*/) {
    if (bytes.size() < least_borrowed_bytes) return put(bytes);
    if (fill_ > gathered_end_) {
        gathered_.emplace_back(buffer_.data() + gathered_end_, fill_ - gathered_end_);
        gathered_end_ = fill_;
    }
    gathered_.push_back(bytes);
    if (gathered_.size() < most_gathered_pieces) return {};
    return write_out().value_or(WriteOutFailure{});
}

/// The loan of an input channel's plain runs to a borrower, writing to an output channel; it
/// lends only bytes that lie whole in the input's buffer, which stays as it is while it lasts.
class Channel::Lender final : public PlainRunLoan {
public:
    Lender(Channel& in, Channel& out, const Loan& loan, std::size_t string_memory_bytes)
        : in_(in), out_(out), loan_(loan), refused_length_(first_refused_length(string_memory_bytes)) {}

    PlainRun next_run(std::size_t max_lines) override {
        if (failure_) return {};
        const PlainRunSize found =
            plain_run(in_.bytes_, in_.position_, in_.fill_, max_lines, refused_length_);
        const std::string_view run(in_.bytes_ + in_.position_, found.bytes);
        in_.position_ += found.bytes;
        return {run, found.lines};
    }
    void write_run(std::string_view bytes) override {
        if (failure_) return;
        // Plain lines read and written again are the same bytes: the run goes over as it stands,
        // straight from the input's buffer. Bytes from anywhere else are copied.
        failure_ = lent(bytes) ? out_.put_borrowed(bytes, loan_) : out_.put(bytes);
    }
    void write_run_through(std::string_view bytes, ShrinkingCopy copy) override {
        if (failure_) return;
        failure_ = out_.put_through(bytes, copy);
    }
    void write_line(std::string_view text) override {
        if (failure_) return;
        static constexpr char line_end[] = {cr, lf};
        failure_ = out_.put(text);
        if (!failure_) failure_ = out_.put(std::string_view(line_end, sizeof line_end));
    }

    const WriteOutFailure& failure() const { return failure_; }

private:
    bool lent(std::string_view bytes) const {
        const auto first = reinterpret_cast<std::uintptr_t>(in_.bytes_);
        const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
        return at >= first && at - first <= in_.fill_ && bytes.size() <= in_.fill_ - (at - first);
    }

    Channel& in_;
    Channel& out_;
    const Loan& loan_;
    std::size_t refused_length_;
    WriteOutFailure failure_;
};

WriteOutFailure Channel::lend_plain_runs(Channel& out,
                                         const std::function<void(PlainRunLoan&)>& borrow,
                                         std::size_t string_memory_bytes) {
    const Loan loan(out);
    Lender lender(*this, out, loan, string_memory_bytes);
    borrow(lender);
    // The bytes borrowed from this channel's buffer go out before it can change; on the roads
    // where they do not, the loan's end keeps a copy of them.
    if (!lender.failure() && !out.gathered_.empty()) {
        return out.write_out().value_or(WriteOutFailure{});
    }
    return lender.failure();
}

WriteOutFailure Channel::write_line(std::string_view text, CallSite site) {
    static constexpr char line_end[] = {cr, lf};
    if (device_word_) {
        if (port_ != nullptr) {
            std::string bytes(text);
            bytes.append(line_end, sizeof line_end);
            port_->send(bytes, site);
        }
        return {};
    }
    if (character_device_) {
        // Byte 26 is never written to a character device.
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t stop = std::min(text.find(ctrl_z, at), text.size());
            if (auto failure = put(text.substr(at, stop - at))) return failure;
            at = stop + 1;
        }
        if (auto failure = put(std::string_view(line_end, sizeof line_end))) return failure;
        return write_out().value_or(WriteOutFailure{});
    }
    if (auto failure = put(text)) return failure;
    return put(std::string_view(line_end, sizeof line_end));
}

std::optional<WriteOutFailure> Channel::write_out() {
    if (truncation_pending_) {
        truncation_pending_ = false;
        const auto cut = files_.truncate(handle_);
        if (!cut.ok()) return WriteOutFailure{transfer_error(cut, character_device_), false};
    }
    if (!gathered_.empty()) return write_out_gathered();
    if (fill_ == 0) return std::nullopt;
    const auto written = files_.write(handle_, std::string_view(buffer_.data(), fill_));
    if (!written.ok()) {
        // The bytes the host took before the failure are not handed to it again.
        const std::size_t taken = std::min(written.value, fill_);
        std::memmove(buffer_.data(), buffer_.data() + taken, fill_ - taken);
        fill_ -= taken;
        return WriteOutFailure{transfer_error(written.status, character_device_), false};
    }
    if (written.value < fill_) {
        return WriteOutFailure{character_device_ ? error::device_io_error : error::disk_full, true};
    }
    fill_ = 0;
    return std::nullopt;
}

std::optional<WriteOutFailure> Channel::write_out_gathered() {
    if (fill_ > gathered_end_) {
        gathered_.emplace_back(buffer_.data() + gathered_end_, fill_ - gathered_end_);
        gathered_end_ = fill_;
    }
    std::size_t total = 0;
    for (const std::string_view piece : gathered_) total += piece.size();
    const auto written = files_.write_gathered(handle_, gathered_);
    if (written.ok() && written.value >= total) {
        gathered_.clear();
        gathered_end_ = 0;
        fill_ = 0;
        return std::nullopt;
    }
    // The bytes the host did not take stay, in a buffer of the channel's own: the borrowed ones
    // are not this channel's to keep.
    keep_gathered(written.value);
    if (!written.ok()) {
        return WriteOutFailure{transfer_error(written.status, character_device_), false};
    }
    return WriteOutFailure{character_device_ ? error::device_io_error : error::disk_full, true};
}

void Channel::keep_gathered(std::size_t skip) {
    // The buffer's bytes that no piece covers yet go last.
    std::size_t total = fill_ - gathered_end_;
    for (const std::string_view piece : gathered_) total += piece.size();
    std::vector<char> kept;
    kept.reserve(std::max(total - std::min(skip, total), buffer_.size()));
    auto keep = [&](std::string_view piece) {
        const std::size_t skipped = std::min(skip, piece.size());
        piece.remove_prefix(skipped);
        skip -= skipped;
        kept.insert(kept.end(), piece.begin(), piece.end());
    };
    for (const std::string_view piece : gathered_) keep(piece);
    keep(std::string_view(buffer_.data() + gathered_end_, fill_ - gathered_end_));
    fill_ = kept.size();
    kept.resize(std::max(kept.size(), buffer_.size()));
    buffer_ = std::move(kept);
    gathered_.clear();
    gathered_end_ = 0;
}

}  // namespace zentu::textfile
