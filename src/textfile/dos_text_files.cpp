// The channel table and the file operations on the host's DOS file services.

#include "textfile/dos_text_files.hpp"

#include <limits>
#include <new>

#include "errors/raise_error.hpp"
#include "textfile/dos_answers.hpp"
#include "textfile/plain_run_loan.hpp"

namespace zentu::textfile {

namespace {

using host::DosAccess;
using host::DosCode;
using host::DosStatus;
using Kind = Outcome::Kind;

// Keeps a table of open text channels, numbered 1 to 255, and carries requests on them to the
// host's DOS calls, turning refusals into error codes raised at the caller's site. An open checks
// its arguments, gets a handle from open_file and passes it to install, which puts a Channel in
// the table; device words go without a handle. Reads and writes look the channel up and leave the
// buffering to it, and close_one writes out what is left before it gives the handle back.
// Deleting, renaming and replacing consult the same table through held_open, so that a file in use
// is refused.
constexpr std::int16_t first_channel = 1;
constexpr std::int16_t last_channel = 255;

bool in_range(std::int16_t channel) {
    return channel >= first_channel && channel <= last_channel;
}

// Input and output are matched by name and anything else counts as random, so the mode must have
// been checked before, as open_channel does.
FileCall open_call(std::int16_t open_mode) {
    if (open_mode == mode::input) return FileCall::open_input;
    if (open_mode == mode::output) return FileCall::open_output;
    return FileCall::open_random;
}

DosAccess first_access(std::int16_t open_mode) {
    if (open_mode == mode::input) return DosAccess::read;
    if (open_mode == mode::output) return DosAccess::write;
    return DosAccess::read_write;
}

// The status must hold a critical error: it is dereferenced here without a test, so callers look
// at `status.critical` first.
[[noreturn]] void raise_critical(const DosStatus& status, CallSite site) {
    raise_error(critical_error(*status.critical, status.extended), site);
}

}  // namespace

// The file services are held by reference and used again by the destructor, so they must outlive
// this object.
DosTextFiles::DosTextFiles(host::DosFiles& files, std::size_t string_memory_bytes,
                           DevicePorts ports)
    : files_(files), string_memory_bytes_(string_memory_bytes), ports_(ports) {}

DosTextFiles::~DosTextFiles() {
    // Channels still open here were not closed by the orderly end; their handles go back
    // without raising anything.
    for (auto& channel : channels_) {
        if (channel && !channel->device_word()) {
            // The write-out needs the handle, so it comes before the close; the results of both
            // are dropped here.
            channel->write_out();
            files_.close(channel->handle());
        }
    }
}

// Answers null both for a number outside 1 to 255 and for a free channel. A caller that must tell
// the two apart calls in_range first. Slot 0 of the table stays empty, so a channel number is its
// own index.
Channel* DosTextFiles::find(std::int16_t channel) {
    if (!in_range(channel)) return nullptr;
    return channels_[static_cast<std::size_t>(channel)].get();
}

// Two spellings of one file differ in text but share an identity, so either match is enough.
// Without an identity on both sides only the names are compared, as for a file that does not exist
// yet.
bool DosTextFiles::held_open(const FullName& full,
                             const std::optional<host::FileIdentity>& identity) const {
    for (const auto& channel : channels_) {
        if (!channel) continue;
        if (channel->full_name() == full.text && !channel->device_word()) return true;
        if (identity && channel->identity() && *channel->identity() == *identity) return true;
    }
    return false;
}

// Any failure to identify the file, a missing file included, becomes an empty answer and not an
// error; held_open then goes by name alone.
std::optional<host::FileIdentity> DosTextFiles::identity_of(const FullName& full) {
    const auto found = files_.identity(full.path);
    if (!found.ok()) return std::nullopt;
    return found.value;
}

// The order of the checks decides which error a call with several bad arguments raises: the name
// first, then the channel number, the channel's use, the record length and the mode. Nothing is
// opened or created until all of them have passed.
void DosTextFiles::open_channel(std::string_view name, std::int16_t channel,
                                std::int16_t record_length, std::int16_t open_mode, CallSite site) {
    if (name.empty()) raise_error(error::bad_file_name_or_number, site);
    const auto word = find_device_word(name);
    std::optional<FullName> full;
    if (!word) {
        full = build_full_name(name, files_, site);
        if (full->wildcard) raise_error(error::bad_file_name, site);
    }
    // This has to come before the test for a channel in use, because find gives null for a bad
    // number as well and the open would go on to index the table with it.
    if (!in_range(channel)) raise_error(error::bad_file_name_or_number, site);
    if (find(channel) != nullptr) raise_error(error::file_already_open, site);
    if (record_length <= 0 && record_length != default_record_length) {
        raise_error(error::illegal_function_call, site);
    }
    if (open_mode != mode::input && open_mode != mode::output && open_mode != mode::random) {
        raise_error(error::bad_file_mode, site);
    }
    if (word) {
        open_device_word(*word, channel, open_mode, site);
        return;
    }
    // Only an output open is refused for a file that another channel holds; input and random opens
    // of the same file go through.
    if (open_mode == mode::output && held_open(*full, identity_of(*full))) {
        raise_error(error::file_already_open, site);
    }
    bool created = false;
    const host::DosHandle handle = open_file(*full, open_mode, created, site);
    install(channel, open_mode, handle, std::move(*full), created, site);
}

void DosTextFiles::open_device_word(const DeviceWord& word, std::int16_t channel,
                                    std::int16_t open_mode, CallSite site) {
    // The pipe word accepts no mode at all, so it is answered before the mode test, which would
    // otherwise report a bad file mode for it.
    if (word.kind == DeviceKind::pipe) raise_error(error::device_unavailable, site);
    // The accepted modes are a bit mask. SCRN, for example, takes output and random, so an input
    // open leaves no common bit and is refused.
    if ((word.accepted_modes & open_mode) == 0) raise_error(error::bad_file_mode, site);
    PrinterDevice* port = nullptr;
    switch (word.kind) {
        case DeviceKind::keyboard:
        case DeviceKind::screen:
        case DeviceKind::console:
            break;
        case DeviceKind::printer:
            // Ports count from 1 and the table from 0, so LPT1 takes entry 0. An entry may be null
            // when no device stands behind that port.
            port = ports_.printers[static_cast<std::size_t>(word.port - 1)];
            if (port == nullptr || !port->present()) raise_error(error::device_unavailable, site);
            break;
        case DeviceKind::serial:
        case DeviceKind::pipe:
            // No serial port is connected to this machine.
            raise_error(error::device_unavailable, site);
    }
    // The screen takes a random open as an output open.
    const std::int16_t acting_mode =
        word.kind == DeviceKind::screen && open_mode == mode::random ? mode::output : open_mode;
    try {
        channels_[static_cast<std::size_t>(channel)] =
            std::make_unique<Channel>(files_, acting_mode, word, port);
    } catch (const std::bad_alloc&) {
        raise_error(error::out_of_memory, site);
    }
    last_open_created_ = false;
    last_open_device_ = true;
}

// Tries the open, and when the outcome table asks for it creates the file and goes round once
// more. A second request to create ends in an error, so the loop cannot run for ever.
host::DosHandle DosTextFiles::open_file(const FullName& full, std::int16_t open_mode, bool& created,
                                        CallSite site) {
    const FileCall call = open_call(open_mode);
    for (;;) {
        DosAccess access = first_access(open_mode);
        auto opened = files_.open(full.path, access);
        // Random access falls back to writing only, then to reading only.
        while (!opened.ok() && !opened.status.critical &&
               outcome_of(call, opened.status.code).kind == Kind::narrower_access &&
               access != DosAccess::read) {
            // A random open that keeps being refused goes from read_write to write to read and
            // stops there. A critical error ends the descent at once, since less access would not
            // cure it.
            access = access == DosAccess::read_write ? DosAccess::write : DosAccess::read;
            opened = files_.open(full.path, access);
        }
        if (opened.ok()) return opened.value;
        const DosStatus& status = opened.status;
        if (status.critical) raise_critical(status, site);
        const Outcome outcome = outcome_of(call, status.code);
        if (outcome.kind == Kind::create && created) {
            // The file made a moment ago is gone again.
            raise_error(error::file_not_found, site);
        }
        if (outcome.kind == Kind::error) raise_error(outcome.code, site);
        // What remains is neither an error of its own nor a creation, such as a narrower access
        // still asked for when reading alone has been refused too.
        if (outcome.kind != Kind::create) raise_error(extended_check(status), site);
        const auto made = files_.create(full.path);
        if (!made.ok()) {
            if (made.status.critical) raise_critical(made.status, site);
            if (made.status.code == DosCode::path_not_found) {
                raise_error(error::path_not_found, site);
            }
            raise_error(creation_error(call, made.status), site);
        }
        created = true;
        // The creation's handle is given up and the next round opens the file again, so the
        // channel gets its handle with the access of its mode. Only a critical error matters here;
        // any other trouble is left for that open to meet.
        const DosStatus closed = files_.close(made.value);
        if (closed.critical) raise_critical(closed, site);
    }
}

// Takes over an open handle: until the Channel stands in the table nothing else would close it, so
// each failure on the way closes it before raising. The caller must have made sure that the
// channel number is in range and free.
void DosTextFiles::install(std::int16_t channel, std::int16_t open_mode, host::DosHandle handle,
                           FullName full, bool created, CallSite site) {
    auto fail = [&](ErrorCode code) {
        files_.close(handle);
        raise_error(code, site);
    };
    const auto info = files_.device_info(handle);
    if (!info.ok()) {
        fail(info.status.critical ? critical_error(*info.status.critical, info.status.extended)
                                  : error::device_io_error);
    }
    const bool character_device = info.value.character_device;
    if (character_device && !files_.set_raw_mode(handle).ok()) fail(error::device_io_error);
    std::optional<host::FileIdentity> identity;
    if (!character_device) {
        const auto found = files_.identity(handle);
        // A file the host cannot identify still opens; held_open then knows it by its full name
        // only.
        if (found.ok()) identity = found.value;
    }
    try {
        channels_[static_cast<std::size_t>(channel)] = std::make_unique<Channel>(
            files_, open_mode, handle, character_device, std::move(full), identity);
    } catch (const std::bad_alloc&) {
        fail(error::out_of_memory);
    }
    // Set only once the channel is in place, so a failed open leaves the answers about the last
    // one as they were. open_work_file comes through here too and reports its file as created.
    last_open_created_ = created;
    last_open_device_ = character_device;
}

// Always makes a new file: unlike open_channel it takes no device word and never opens a file that
// exists. The checks follow the same order, name before channel number.
void DosTextFiles::open_work_file(std::string_view name, std::int16_t channel,
                                  std::int16_t permissions_channel, CallSite site) {
    if (name.empty()) raise_error(error::bad_file_name_or_number, site);
    FullName full = build_full_name(name, files_, site);
    if (full.wildcard) raise_error(error::bad_file_name, site);
    if (!in_range(channel)) raise_error(error::bad_file_name_or_number, site);
    if (find(channel) != nullptr) raise_error(error::file_already_open, site);
    if (held_open(full, identity_of(full))) raise_error(error::file_already_open, site);
    // The copy grants nobody more than the file it copies.
    std::optional<host::DosHandle> permissions_from;
    // A number that is out of range or not open, a device word or a character device gives no
    // model, and the file is created without one.
    if (const Channel* model = find(permissions_channel);
        model != nullptr && !model->device_word() && !model->character_device()) {
        permissions_from = model->handle();
    }
    const auto made = files_.create(full.path, permissions_from);
    if (!made.ok()) {
        const DosStatus& status = made.status;
        if (status.critical) raise_critical(status, site);
        if (status.code == DosCode::file_exists) {
            // A file stands in the work file's way; it is left exactly as it is.
            const auto attributes = files_.attributes(full.path);
            const bool read_only = attributes.ok() && attributes.value.read_only;
            // The host's answer is the same for both cases, so the attributes are read to tell a
            // read-only file from an ordinary one. If they cannot be read, the file counts as
            // ordinary.
            raise_error(read_only ? error::path_file_access_error : error::file_already_exists,
                        site);
        }
        if (status.code == DosCode::path_not_found) raise_error(error::path_not_found, site);
        raise_error(creation_error(FileCall::open_output, status), site);
    }
    // The creation's own handle goes to the channel, with no second open in between as in
    // open_file.
    install(channel, mode::output, made.value, std::move(full), true, site);
}

// Serves every operation that needs an open channel, write_line and file_length included. The mode
// is not looked at; each caller tests that for itself.
Channel& DosTextFiles::input_channel(std::int16_t channel, CallSite site) {
    Channel* open = find(channel);
    if (open == nullptr) raise_error(error::bad_file_name_or_number, site);
    return *open;
}

std::int16_t DosTextFiles::end_of_file(std::int16_t channel, CallSite site) {
    Channel& open = input_channel(channel, site);
    if (open.mode() == mode::output) raise_error(error::bad_file_mode, site);
    return open.end_of_file(site);
}

std::string DosTextFiles::read_line(std::int16_t channel, CallSite site) {
    Channel& open = input_channel(channel, site);
    // Reading an output channel reports input past end, while a random channel reports a bad file
    // mode, so the two tests cannot be merged.
    if (open.mode() == mode::output) raise_error(error::input_past_end, site);
    if (open.mode() != mode::input) raise_error(error::bad_file_mode, site);
    return open.input()->read_line(string_memory_bytes_, site);
}

void DosTextFiles::write_line(std::int16_t channel, std::string_view text, CallSite site) {
    Channel& open = input_channel(channel, site);
    if (open.mode() != mode::output) raise_error(error::bad_file_mode, site);
    // The failure itself says whether the channel is lost. fail_write_out drops it in that case
    // and raises the error either way.
    if (auto failure = open.output()->write_line(text, site))
        fail_write_out(channel, failure, site);
}

void DosTextFiles::lend_plain_runs(std::int16_t from, std::int16_t to,
                                   const std::function<void(PlainRunLoan&)>& borrow,
                                   CallSite site) {
    Channel* const input = find(from);
    Channel* const output = find(to);
    // Only disk files lend runs; everything else, errors included, is read_line's and
    // write_line's to answer.
    if (input == nullptr || output == nullptr || input == output) return;
    if (input->mode() != mode::input || input->character_device()) return;
    if (output->mode() != mode::output || output->character_device()) return;
    // The namespace must be spelled out, as the bare name would find this member function and not
    // the free one. Writing the lent lines can fail like write_line, and the output channel then
    // answers for it.
    const WriteOutFailure failure =
        textfile::lend_plain_runs(*input->input(), *output->output(), borrow, string_memory_bytes_);
    if (failure) fail_write_out(to, failure, site);
}

// The result of the close is ignored because the caller is about to raise an earlier error. Device
// words have no handle to close. The channel number must be in range.
void DosTextFiles::drop(std::int16_t channel) {
    auto& slot = channels_[static_cast<std::size_t>(channel)];
    if (slot && !slot->device_word()) files_.close(slot->handle());
    slot.reset();
}

void DosTextFiles::fail_write_out(std::int16_t channel, const WriteOutFailure& failure,
                                  CallSite site) {
    if (failure.frees_channel) drop(channel);
    raise_error(failure.code, site);
}

// Numbers that are not open are skipped, so a list such as 1, 2, 1 closes channel 1 once and
// passes over it the second time. An error leaves the later channels of the list open.
void DosTextFiles::close_channels(std::initializer_list<std::int16_t> channels, CallSite site) {
    for (const std::int16_t channel : channels) {
        if (find(channel) != nullptr) close_one(channel, site);
    }
}

// Goes up from channel 1 and stops at the first failure. The failing channel is free by then, so a
// second call carries on with those still open.
void DosTextFiles::close_all_channels(CallSite site) {
    for (std::int16_t channel = first_channel; channel <= last_channel; ++channel) {
        if (find(channel) != nullptr) close_one(channel, site);
    }
}

// The channel must be open, since the result of find is used without a test. For a disk file in
// output mode the buffered text is written and the position moved to the end before the handle is
// closed.
void DosTextFiles::close_one(std::int16_t channel, CallSite site) {
    Channel& open = *find(channel);
    if (open.device_word()) {
        channels_[static_cast<std::size_t>(channel)].reset();
        return;
    }
    // A failure while a channel is being closed frees it, so that the orderly end, which
    // closes every channel, never meets the same failure twice.
    if (open.mode() == mode::output && !open.character_device()) {
        if (auto failure = open.write_out()) {
            drop(channel);
            raise_error(failure.code, site);
        }
        if (!files_.seek(open.handle(), 0, host::DosFiles::SeekFrom::end).ok()) {
            drop(channel);
            raise_error(error::bad_record_number, site);
        }
    }
    // Copied now because the reset below destroys the channel, while the error of the close still
    // depends on it.
    const bool character_device = open.character_device();
    const DosStatus closed = files_.close(open.handle());
    // The slot is freed before the result is looked at, so a failed close does not leave a dead
    // handle in the table.
    channels_[static_cast<std::size_t>(channel)].reset();
    if (!closed.ok()) raise_error(transfer_error(closed, character_device), site);
}

std::int32_t DosTextFiles::file_length(std::int16_t channel, CallSite site) {
    Channel& open = input_channel(channel, site);
    if (const auto& word = open.device_word()) {
        if (word->kind == DeviceKind::console) raise_error(error::bad_file_mode, site);
        raise_error(error::illegal_function_call, site);
    }
    if (open.character_device()) {
        // Record output since the open is the length in random mode; this system does none.
        return open.mode() == mode::random ? 0 : 1;
    }
    if (open.mode() == mode::output) {
        // Lines still in the buffer are not in the file yet, and the length would come out short
        // without this.
        if (auto failure = open.write_out()) fail_write_out(channel, failure, site);
    }
    using SeekFrom = host::DosFiles::SeekFrom;
    // The length is the position of the file's end, so the current position is kept and restored
    // afterwards; otherwise the next transfer would start at the end.
    const auto here = files_.seek(open.handle(), 0, SeekFrom::current);
    if (!here.ok()) raise_error(error::bad_record_number, site);
    const auto length = files_.seek(open.handle(), 0, SeekFrom::end);
    if (!length.ok()) raise_error(error::bad_record_number, site);
    if (!files_.seek(open.handle(), here.value, SeekFrom::start).ok()) {
        raise_error(error::bad_record_number, site);
    }
    // A file beyond the 32-bit count still has content: it never reads as empty.
    constexpr std::int64_t longest = std::numeric_limits<std::int32_t>::max();
    // A length of 4294967296 bytes would be cut to 0 by the cast alone; here it is held at
    // 2147483647.
    return static_cast<std::int32_t>(length.value < longest ? length.value : longest);
}

std::int16_t DosTextFiles::lowest_free_channel() {
    for (std::int16_t channel = first_channel; channel <= last_channel; ++channel) {
        if (find(channel) == nullptr) return channel;
    }
    // With channels 1 and 2 open the answer is 3. With all taken it is 256, a number that in_range
    // refuses if it is passed to an open.
    return last_channel + 1;
}

template <typename Act>
void DosTextFiles::for_each_match(const FullName& full, CallSite site, Act act) {
    host::DosSearch search;
    auto match = files_.find_first(full.path, search);
    if (!match.ok()) {
        if (match.status.critical) raise_critical(match.status, site);
        raise_error(error_of(FileCall::delete_search, match.status), site);
    }
    const std::string directory(full.directory_part());
    while (match.ok()) {
        FullName matched;
        matched.text = directory + match.value.dos_name;
        if (held_open(matched, match.value.identity)) raise_error(error::file_already_open, site);
        act(match.value);
        match = files_.find_next(search);
    }
    // A search that runs out of matches also ends with a failed status, so only a critical error
    // is raised here.
    if (match.status.critical) raise_critical(match.status, site);
}

// With a pattern the files before a failure stay deleted; there is no undoing.
void DosTextFiles::delete_files(std::string_view name, CallSite site) {
    const FullName full = build_full_name(name, files_, site);
    for_each_match(full, site, [&](const host::DirectoryEntry& match) {
        const DosStatus removed = files_.remove(match.path);
        if (!removed.ok()) raise_error(error_of(FileCall::delete_remove, removed), site);
    });
}

FullName DosTextFiles::rename_name(std::string_view name, CallSite site) {
    FullName full = build_full_name(name, files_, site);
    if (full.wildcard) raise_error(error::bad_file_name, site);
    if (held_open(full, identity_of(full))) raise_error(error::file_already_open, site);
    return full;
}

void DosTextFiles::rename_file(std::string_view old_name, std::string_view new_name,
                               CallSite site) {
    // The new name is checked before the old one, which settles the error when both are bad.
    // replace_file keeps the same order.
    const FullName new_full = rename_name(new_name, site);
    const FullName old_full = rename_name(old_name, site);
    const DosStatus renamed = files_.rename(old_full.path, new_full.path);
    if (!renamed.ok()) raise_error(error_of(FileCall::rename, renamed), site);
}

void DosTextFiles::replace_file(std::string_view old_name, std::string_view new_name,
                                CallSite site) {
    // The deletion's checks, on every file it would meet, with nothing deleted: the host
    // refuses to delete a read-only file ("Path/File access error" (75)).
    for_each_match(build_full_name(new_name, files_, site), site,
                   [&](const host::DirectoryEntry& match) {
                       const auto found = files_.attributes(match.path);
                       DosStatus refusal = found.status;
                       if (found.ok() && (found.value.read_only || found.value.directory)) {
                           refusal = DosStatus::failure(DosCode::access_denied);
                       }
                       if (!refusal.ok()) {
                           raise_error(error_of(FileCall::delete_remove, refusal), site);
                       }
                   });
    // Then the rename's, as if that file were gone already.
    const FullName new_full = rename_name(new_name, site);
    const FullName old_full = rename_name(old_name, site);
    const auto same = files_.same_file_system(old_full.path, new_full.path);
    // If the host cannot tell, the replacement is still tried and its own status decides.
    if (same.ok() && !same.value) raise_error(error::rename_across_disks, site);
    // One step: the new name holds the file it held until the renamed file takes its place.
    const DosStatus replaced = files_.replace(old_full.path, new_full.path);
    if (replaced.ok()) return;
    // Access refused for the file that gives up its name is the deletion's answer (it became
    // read-only, say, since the check); any other refusal is the rename's, as for a free name.
    if (!replaced.critical && replaced.code == DosCode::access_denied) {
        const auto found = files_.attributes(new_full.path);
        if (found.ok() && (found.value.read_only || found.value.directory)) {
            raise_error(error::path_file_access_error, site);
        }
    }
    raise_error(error_of(FileCall::rename, replaced), site);
}

bool DosTextFiles::on_other_drive(std::string_view old_name, std::string_view new_name,
                                  CallSite site) {
    const FullName new_full = build_full_name(new_name, files_, site);
    const FullName old_full = build_full_name(old_name, files_, site);
    // Different drive letters settle it without asking the host. Under one letter the host
    // compares the file systems, and when it cannot answer the result is false.
    if (new_full.path.drive != old_full.path.drive) return true;
    const auto same = files_.same_file_system(old_full.path, new_full.path);
    return same.ok() && !same.value;
}

bool DosTextFiles::same_file(std::string_view name, std::string_view other_name, CallSite site) {
    const FullName full = build_full_name(name, files_, site);
    const FullName other = build_full_name(other_name, files_, site);
    // Equal full names count as the same file even if no such file exists. Otherwise both must
    // exist for the host to identify them, and one missing identity gives false.
    if (full.text == other.text) return true;
    const auto identity = identity_of(full);
    const auto other_identity = identity_of(other);
    return identity && other_identity && *identity == *other_identity;
}

}  // namespace zentu::textfile
