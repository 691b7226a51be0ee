#pragma once
/// The table of numbered channels: opening and closing them, which every user of the text files
/// needs.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "errors/call_site.hpp"

namespace zentu::textfile {

/// Open modes, by their DOS numbers.
namespace mode {
inline constexpr std::int16_t input = 1;
inline constexpr std::int16_t output = 2;
inline constexpr std::int16_t random = 4;
}  // namespace mode

/// The record length that asks for the default buffer.
inline constexpr std::int16_t default_record_length = -1;

/// Opening and closing numbered channels. No operation returns a status: a failure raises its
/// numbered run-time error at the caller's site.
class ChannelTable {
public:
    virtual ~ChannelTable() = default;

    /// Opens `name` (or a device word such as "LPT1:") on `channel` in `open_mode`.
    virtual void open_channel(std::string_view name, std::int16_t channel,
                              std::int16_t record_length, std::int16_t open_mode,
                              CallSite site = {}) = 0;
    /// Closes the channels in the order given; a channel that is not open is passed over.
    virtual void close_channels(std::initializer_list<std::int16_t> channels,
                                CallSite site = {}) = 0;
    /// Closes every open channel, lowest number first (the orderly end).
    virtual void close_all_channels(CallSite site = {}) = 0;
};

}  // namespace zentu::textfile
