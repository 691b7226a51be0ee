// One open channel: its record, and the part its mode gives it.

#include "textfile/channel.hpp"

#include <utility>

#include "textfile/text_files.hpp"

namespace zentu::textfile {

namespace {

// Builds a channel in two steps: the constructor fills the record, then take_part creates the
// reading or writing part from it. The part's link copies the handle, flags and port, so the
// record must be complete first. End-of-file and write-out requests go to the part.
ChannelLink link_of(host::DosFiles& files, const ChannelRecord& record) {
    return {&files, record.handle, record.character_device, record.device_word.has_value(),
            record.port};
}

}  // namespace

Channel::Channel(host::DosFiles& files, std::int16_t open_mode, host::DosHandle handle,
                 bool character_device, FullName full_name,
                 std::optional<host::FileIdentity> identity)
    : record_{open_mode, handle, character_device, std::nullopt, nullptr, std::move(full_name),
              identity} {
    take_part(files);
}

Channel::Channel(host::DosFiles& files, std::int16_t open_mode, DeviceWord word,
                 PrinterDevice* port)
    : record_{open_mode, -1, true, word, port, {}, std::nullopt} {
    take_part(files);
}

// A mode other than input or output leaves part_ at monostate, so input() and output() both return
// null and the calls below give their defaults.
void Channel::take_part(host::DosFiles& files) {
    if (record_.mode == mode::input) {
        part_.emplace<InputChannel>(link_of(files, record_));
    } else if (record_.mode == mode::output) {
        part_.emplace<OutputChannel>(link_of(files, record_));
    }
}

std::int16_t Channel::end_of_file(CallSite site) {
    InputChannel* const in = input();
    return in != nullptr ? in->end_of_file(site) : 0;
}

WriteOutFailure Channel::write_out() {
    OutputChannel* const out = output();
    return out != nullptr ? out->write_out() : WriteOutFailure{};
}

}  // namespace zentu::textfile
