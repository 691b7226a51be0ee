// The writing part of a channel: its buffer, the gathered pieces and the write-out.

#include "textfile/output_channel.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "textfile/dos_answers.hpp"
#include "textfile/printer_device.hpp"
#include "textfile/text_bytes.hpp"

namespace zentu::textfile {

namespace {

using text_byte::cr;
using text_byte::ctrl_z;
using text_byte::lf;

/// How many pieces an output channel gathers before it writes them out.
constexpr std::size_t most_gathered_pieces = 1000;
/// A count short of the bytes without a failure: the host's "Disk full" (39) answer all the same.
const host::DosStatus short_count = host::DosStatus::failure(host::DosCode::disk_full);

/// The copy that leaves nothing out.
char* copy_as_is(const char* from, const char* end, char* to) {
    const auto count = static_cast<std::size_t>(end - from);
    std::memcpy(to, from, count);
    return to + count;
}

}  // namespace

OutputChannel::OutputChannel(const ChannelLink& link) : link_(link) {
    if (!link_.device_word) {
        buffer_.resize(link_.character_device ? device_output_bytes : disk_transfer_bytes);
        truncation_pending_ = !link_.character_device;
    }
}

WriteOutFailure OutputChannel::put_in_pieces(std::string_view bytes) {
    return put_through(bytes, copy_as_is);
}

WriteOutFailure OutputChannel::put_through(std::string_view bytes, ShrinkingCopy copy) {
    while (!bytes.empty()) {
        if (fill_ == buffer_.size()) {
            if (auto failure = write_out()) return failure;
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

WriteOutFailure OutputChannel::put_runs(std::span<const PlainRun> runs,
                                        std::string_view between_line, ShrinkingCopy copy) {
    if (put_runs_at_once(runs, between_line, copy)) return {};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) {
            if (auto failure = put(between_line)) return failure;
        }
        const std::string_view bytes = runs[i].bytes;
        if (auto failure = copy != nullptr ? put_through(bytes, copy) : put(bytes)) return failure;
    }
    return {};
}

bool OutputChannel::put_runs_at_once(std::span<const PlainRun> runs, std::string_view between_line,
                                     ShrinkingCopy copy) {
    // Pages of short lines come by the thousand, each with a line between: the line is copied
    // as a block of fixed size (one store), of which only its own bytes count, since the next
    // run overwrites the rest. So the room must hold one block more than the bytes.
    constexpr std::size_t block_bytes = 16;
    if (between_line.size() > block_bytes) return false;
    std::size_t total = runs.empty() ? 0 : (runs.size() - 1) * between_line.size();
    for (const PlainRun& run : runs) total += run.bytes.size();
    if (total + block_bytes > buffer_.size() - fill_) return false;
    std::array<char, block_bytes> block{};
    std::copy(between_line.begin(), between_line.end(), block.begin());
    char* at = buffer_.data() + fill_;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) {
            std::memcpy(at, block.data(), block_bytes);
            at += between_line.size();
        }
        const std::string_view bytes = runs[i].bytes;
        if (copy != nullptr) {
            at = copy(bytes.data(), bytes.data() + bytes.size(), at);
        } else {
            std::memcpy(at, bytes.data(), bytes.size());
            at += bytes.size();
        }
    }
    fill_ = static_cast<std::size_t>(at - buffer_.data());
    return true;
}

OutputChannel::Loan::~Loan() {
    if (out_.gathered_.empty()) return;
    try {
        out_.keep_gathered(0);
    } catch (const std::bad_alloc&) {
        // No room for a copy: the pieces are dropped rather than left pointing at bytes that go
        // away. A failure is on its way out already: this road writes nothing more.
        out_.gathered_.clear();
        out_.gathered_end_ = 0;
        out_.fill_ = 0;
    }
}

WriteOutFailure OutputChannel::Loan::put_borrowed_runs(std::span<const PlainRun> runs,
                                                       std::string_view between_line) {
    // Short runs are copied in any case, so they go as put_runs puts them.
    const bool all_short = std::all_of(runs.begin(), runs.end(), [](const PlainRun& run) {
        return run.bytes.size() < least_borrowed_bytes;
    });
    if (all_short) return out_.put_runs(runs, between_line, nullptr);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) {
            if (auto failure = out_.put(between_line)) return failure;
        }
        if (auto failure = put_borrowed(runs[i].bytes)) return failure;
    }
    return {};
}

WriteOutFailure OutputChannel::Loan::gather(std::string_view bytes) {
    if (out_.fill_ > out_.gathered_end_) {
        out_.gathered_.emplace_back(out_.buffer_.data() + out_.gathered_end_,
                                    out_.fill_ - out_.gathered_end_);
        out_.gathered_end_ = out_.fill_;
    }
    out_.gathered_.push_back(bytes);
    if (out_.gathered_.size() < most_gathered_pieces) return {};
    return out_.write_out();
}

WriteOutFailure OutputChannel::write_line(std::string_view text, CallSite site) {
    static constexpr char line_end[] = {cr, lf};
    if (link_.device_word) {
        if (link_.port != nullptr) {
            std::string bytes(text);
            bytes.append(line_end, sizeof line_end);
            link_.port->send(bytes, site);
        }
        return {};
    }
    if (link_.character_device) {
        // Byte 26 is never written to a character device.
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t stop = std::min(text.find(ctrl_z, at), text.size());
            if (auto failure = put(text.substr(at, stop - at))) return failure;
            at = stop + 1;
        }
        if (auto failure = put(std::string_view(line_end, sizeof line_end))) return failure;
        return write_out();
    }
    return put_line(text);
}

WriteOutFailure OutputChannel::write_out() {
    if (truncation_pending_) {
        truncation_pending_ = false;
        const auto cut = link_.files->truncate(link_.handle);
        if (!cut.ok()) return refused(cut);
    }
    if (!gathered_.empty()) return write_out_gathered();
    if (fill_ == 0) return {};
    const auto written = link_.files->write(link_.handle, std::string_view(buffer_.data(), fill_));
    if (!written.ok() || written.value < fill_) {
        // The bytes the host took before the failure are not handed to it again.
        const std::size_t taken = std::min(written.value, fill_);
        std::memmove(buffer_.data(), buffer_.data() + taken, fill_ - taken);
        fill_ -= taken;
        return refused(written.ok() ? short_count : written.status);
    }
    fill_ = 0;
    return {};
}

WriteOutFailure OutputChannel::write_out_gathered() {
    if (fill_ > gathered_end_) {
        gathered_.emplace_back(buffer_.data() + gathered_end_, fill_ - gathered_end_);
        gathered_end_ = fill_;
    }
    std::size_t total = 0;
    for (const std::string_view piece : gathered_) total += piece.size();
    const auto written = link_.files->write_gathered(link_.handle, gathered_);
    if (written.ok() && written.value >= total) {
        gathered_.clear();
        gathered_end_ = 0;
        fill_ = 0;
        return {};
    }
    // The bytes the host did not take stay, in a buffer of the channel's own: the borrowed ones
    // are not this channel's to keep.
    keep_gathered(written.value);
    return refused(written.ok() ? short_count : written.status);
}

WriteOutFailure OutputChannel::refused(const host::DosStatus& status) const {
    // No room on the disk frees the channel, on a device too, where it is "Device I/O error" (57).
    const bool no_room = !status.critical && status.code == host::DosCode::disk_full;
    return WriteOutFailure{transfer_error(status, link_.character_device), no_room};
}

void OutputChannel::keep_gathered(std::size_t skip) {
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
