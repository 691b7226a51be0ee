#pragma once
/// The reading part of a channel open for input: its buffer (or the bytes the host lends) and the
/// byte rules of reading.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/call_site.hpp"
#include "host/dos/dos_files.hpp"
#include "textfile/channel_link.hpp"

namespace zentu::textfile {

/// The shortest line that read_line refuses: assembling a line needs room for about twice its
/// length in the string memory ("Out of string space" (14)), and no line reaches 32,767 bytes
/// ("Illegal function call" (5)).
std::size_t first_refused_length(std::size_t string_memory_bytes);

class InputChannel {
public:
    /// Reads from what `link` leads to.
    explicit InputChannel(const ChannelLink& link);

    /// -1 when the text has ended, else 0; consumes nothing.
    std::int16_t end_of_file(CallSite site);
    /// The next line by the DOS text rules; `string_memory_bytes` bounds the line (14, 5).
    std::string read_line(std::size_t string_memory_bytes, CallSite site);

    /// The bytes delivered and not yet read: [position(), delivered().size()) of delivered().
    /// They stay where they are until the channel reads on.
    std::string_view delivered() const { return {bytes_, fill_}; }
    std::size_t position() const { return position_; }
    /// Takes `count` delivered bytes as read.
    void take(std::size_t count) { position_ += count; }

private:
    static constexpr int end = -1;

    /// The next byte, or `end`; refills the buffer from the host when it is used up.
    int next_byte(CallSite site);
    bool refill(CallSite site);
    void append_checked(std::string& line, std::string_view bytes, std::size_t memory,
                        CallSite site) const;

    ChannelLink link_;
    std::vector<char> buffer_;
    /// the bytes delivered, in the buffer or lent by the host
    const char* bytes_ = nullptr;
    bool lends_ = false;        ///< on a disk file: the host lends the bytes where it can
    std::size_t fill_ = 0;      ///< bytes delivered
    std::size_t position_ = 0;  ///< the next byte to hand out
    bool more_data_ = true;
};

}  // namespace zentu::textfile
