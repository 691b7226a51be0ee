#include "textfile/channel.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "failure/raise_error.hpp"
#include "textfile/dos_answers.hpp"
#include "textfile/text_files.hpp"

namespace zentu::textfile {

namespace {

constexpr char cr = 13;
constexpr char lf = 10;
constexpr char nul = 0;
constexpr char ctrl_z = 26;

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
    } else if (open_mode == mode::output) {
        buffer_.resize(character_device ? device_output_bytes : disk_transfer_bytes);
        truncation_pending_ = !character_device;
    }
}

Channel::Channel(host::DosFiles& files, std::int16_t open_mode, DeviceWord word, DevicePort* port)
    : files_(files), mode_(open_mode), character_device_(true), device_word_(word), port_(port) {
    buffer_.resize(device_input_bytes);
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
        fill_ = 1;
        return true;
    }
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
    const char byte = buffer_[position_++];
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
    // Assembling a line needs room for about twice its length in the string memory.
    const std::size_t first_without_room = memory / 2 + 1;
    const std::size_t first_too_long = longest_line_bytes + 1;
    if (length >= std::min(first_without_room, first_too_long)) {
        raise_error(first_without_room < first_too_long ? error::out_of_string_space
                                                        : error::illegal_function_call,
                    site);
    }
    line.append(bytes);
}

std::string Channel::read_line(std::size_t string_memory_bytes, CallSite site) {
    if (next_byte(site) == end) raise_error(error::input_past_end, site);
    --position_;
    const auto& stop = character_device_ ? device_stops : disk_stops;
    std::string line;
    for (;;) {
        // Plain bytes go into the line a run at a time.
        const std::size_t start = position_;
        std::size_t scan = start;
        while (scan < fill_ && !stop[static_cast<unsigned char>(buffer_[scan])]) ++scan;
        if (scan > start) {
            append_checked(line, std::string_view(buffer_.data() + start, scan - start),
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

std::optional<WriteOutFailure> Channel::put(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fill_ == buffer_.size()) {
            if (auto failure = write_out()) return failure;
        }
        const std::size_t count = std::min(bytes.size(), buffer_.size() - fill_);
        std::memcpy(buffer_.data() + fill_, bytes.data(), count);
        fill_ += count;
        bytes.remove_prefix(count);
    }
    return std::nullopt;
}

std::optional<WriteOutFailure> Channel::write_line(std::string_view text, CallSite site) {
    static constexpr char line_end[] = {cr, lf};
    if (device_word_) {
        if (port_ != nullptr) {
            std::string bytes(text);
            bytes.append(line_end, sizeof line_end);
            port_->send(bytes, site);
        }
        return std::nullopt;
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
        return write_out();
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

}  // namespace zentu::textfile
