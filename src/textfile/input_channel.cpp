// The reading part of a channel: its buffer or the lent bytes, and the byte rules of reading.

#include "textfile/input_channel.hpp"

#include <algorithm>
#include <array>

#include "errors/raise_error.hpp"
#include "textfile/dos_answers.hpp"
#include "textfile/printer_device.hpp"
#include "textfile/text_bytes.hpp"

namespace zentu::textfile {

namespace {

using text_byte::cr;
using text_byte::ctrl_z;
using text_byte::lf;
using text_byte::nul;

/// Bytes that stop a character device's plain line bytes (Ctrl-Z is a byte like any other there).
constexpr std::array<bool, 256> device_stops = [] {
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>(cr)] = true;
    table[static_cast<unsigned char>(lf)] = true;
    table[static_cast<unsigned char>(nul)] = true;
    return table;
}();

/// How many bytes a disk input channel asks the host to lend at a time: few enough to stay in the
/// processor's cache from the host's read through the scan to the write that copies them on.
constexpr std::size_t lent_bytes = 256 * 1024;

}  // namespace

std::size_t first_refused_length(std::size_t string_memory_bytes) {
    return std::min(string_memory_bytes / 2 + 1, longest_line_bytes + 1);
}

InputChannel::InputChannel(const ChannelLink& link) : link_(link) {
    buffer_.resize(link_.character_device ? device_input_bytes : disk_transfer_bytes);
    lends_ = !link_.character_device;
    bytes_ = buffer_.data();
}

bool InputChannel::refill(CallSite site) {
    if (!more_data_) return false;
    position_ = 0;
    fill_ = 0;
    if (link_.device_word) {
        const auto byte = link_.port != nullptr ? link_.port->receive(site) : std::nullopt;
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
        // A disk file lends its bytes where the host can, in loans larger than the buffer and with
        // no copy into it.
        const auto lent = link_.files->read_lent(link_.handle, lent_bytes);
        if (!lent.ok()) raise_error(transfer_error(lent.status, link_.character_device), site);
        if (lent.value) {
            bytes_ = lent.value->data();
            fill_ = lent.value->size();
            more_data_ = fill_ > 0;
            return more_data_;
        }
        lends_ = false;
    }
    bytes_ = buffer_.data();
    const auto delivered = link_.files->read(link_.handle, buffer_);
    if (!delivered.ok())
        raise_error(transfer_error(delivered.status, link_.character_device), site);
    if (delivered.value == 0) {
        more_data_ = false;
        return false;
    }
    fill_ = delivered.value;
    return true;
}

int InputChannel::next_byte(CallSite site) {
    if (position_ == fill_ && !refill(site)) return end;
    const char byte = bytes_[position_++];
    if (byte == ctrl_z && !link_.character_device) {
        // Nothing after the first Ctrl-Z of a disk file is ever handed out.
        --position_;
        fill_ = position_;
        more_data_ = false;
        return end;
    }
    return static_cast<unsigned char>(byte);
}

std::int16_t InputChannel::end_of_file(CallSite site) {
    if (next_byte(site) == end) return -1;
    --position_;
    return 0;
}

void InputChannel::append_checked(std::string& line, std::string_view bytes, std::size_t memory,
                                  CallSite site) const {
    const std::size_t length = line.size() + bytes.size();
    if (length >= first_refused_length(memory)) {
        const bool without_room = memory / 2 + 1 < longest_line_bytes + 1;
        raise_error(without_room ? error::out_of_string_space : error::illegal_function_call, site);
    }
    line.append(bytes);
}

std::string InputChannel::read_line(std::size_t string_memory_bytes, CallSite site) {
    if (next_byte(site) == end) raise_error(error::input_past_end, site);
    --position_;
    std::string line;
    for (;;) {
        // Plain bytes go into the line a run at a time.
        const std::size_t start = position_;
        std::size_t scan = start;
        if (link_.character_device) {
            while (scan < fill_ && !device_stops[static_cast<unsigned char>(bytes_[scan])]) ++scan;
        } else {
            scan = next_line_stop(bytes_, start, fill_);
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

}  // namespace zentu::textfile
