#pragma once
/// The text files on the host's DOS file services: the channel table and the file operations.

#include <array>
#include <cstddef>
#include <memory>

#include "host/dos/dos_files.hpp"
#include "textfile/channel.hpp"
#include "textfile/printer_device.hpp"
#include "textfile/text_files.hpp"

namespace zentu::textfile {

/// Room for a longest line and the packer's copy of it, with headroom.
inline constexpr std::size_t default_string_memory_bytes = 128 * 1024;

class DosTextFiles final : public TextFiles {
public:
    explicit DosTextFiles(host::DosFiles& files,
                          std::size_t string_memory_bytes = default_string_memory_bytes,
                          DevicePorts ports = {});
    ~DosTextFiles() override;
    DosTextFiles(const DosTextFiles&) = delete;
    DosTextFiles& operator=(const DosTextFiles&) = delete;

    void open_channel(std::string_view name, std::int16_t channel, std::int16_t record_length,
                      std::int16_t open_mode, CallSite site = {}) override;
    void open_work_file(std::string_view name, std::int16_t channel,
                        std::int16_t permissions_channel, CallSite site = {}) override;
    std::int16_t end_of_file(std::int16_t channel, CallSite site = {}) override;
    std::string read_line(std::int16_t channel, CallSite site = {}) override;
    void write_line(std::int16_t channel, std::string_view text, CallSite site = {}) override;
    /// Lends the plain lines that lie whole in the input channel's buffer.
    void lend_plain_runs(std::int16_t from, std::int16_t to,
                         const std::function<void(PlainRunLoan&)>& borrow,
                         CallSite site = {}) override;
    void close_channels(std::initializer_list<std::int16_t> channels, CallSite site = {}) override;
    void close_all_channels(CallSite site = {}) override;

    std::int32_t file_length(std::int16_t channel, CallSite site = {}) override;
    std::int16_t lowest_free_channel() override;
    void delete_files(std::string_view name, CallSite site = {}) override;
    void rename_file(std::string_view old_name, std::string_view new_name,
                     CallSite site = {}) override;
    void replace_file(std::string_view old_name, std::string_view new_name,
                      CallSite site = {}) override;

    bool last_open_created() const override { return last_open_created_; }
    bool last_open_device() const override { return last_open_device_; }
    bool on_other_drive(std::string_view old_name, std::string_view new_name,
                        CallSite site = {}) override;
    bool same_file(std::string_view name, std::string_view other_name, CallSite site = {}) override;

private:
    static constexpr std::size_t channel_count = 256;

    Channel* find(std::int16_t channel);
    Channel& input_channel(std::int16_t channel, CallSite site);
    /// Whether an open channel holds the file of `full` (by full name or host identity).
    bool held_open(const FullName& full, const std::optional<host::FileIdentity>& identity) const;
    std::optional<host::FileIdentity> identity_of(const FullName& full);
    void open_device_word(const DeviceWord& word, std::int16_t channel, std::int16_t open_mode,
                          CallSite site);
    /// Opens the file by the table of its mode; sets `created` when the open made it.
    host::DosHandle open_file(const FullName& full, std::int16_t open_mode, bool& created,
                              CallSite site);
    void install(std::int16_t channel, std::int16_t open_mode, host::DosHandle handle,
                 FullName full, bool created, CallSite site);
    /// Closes and frees a channel whose failure is being raised.
    void drop(std::int16_t channel);
    [[noreturn]] void fail_write_out(std::int16_t channel, const WriteOutFailure& failure,
                                     CallSite site);
    void close_one(std::int16_t channel, CallSite site);
    /// Each match of `full` (a name or a pattern) in turn, as delete_files meets it: "File not
    /// found" (53) when there is none, "File already open" (55) when an open channel holds it,
    /// before `act` sees it.
    template <typename Act>
    void for_each_match(const FullName& full, CallSite site, Act act);
    /// A name as rename_file takes it: "Bad file name" (64) for a wildcard, "File already open"
    /// (55) when an open channel holds it.
    FullName rename_name(std::string_view name, CallSite site);

    host::DosFiles& files_;
    std::size_t string_memory_bytes_;
    DevicePorts ports_;
    std::array<std::unique_ptr<Channel>, channel_count> channels_;
    bool last_open_created_ = false;
    bool last_open_device_ = false;
};

}  // namespace zentu::textfile
