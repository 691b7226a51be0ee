#pragma once
/// A decorator of the text files for tests: names the operation in progress in the failing host's
/// context, so that every host call is known by the dialogue step and the operation that made it.

#include <string>

#include "support/failing_dos_files.hpp"
#include "textfile/text_files.hpp"

namespace zentu::dialogue_test {

class ContextTextFiles final : public textfile::TextFiles {
public:
    ContextTextFiles(textfile::TextFiles& inner, fakes::FailingDosFiles& host)
        : inner_(inner), host_(host) {}

    /// The dialogue step that the next operations belong to ("input probe", "conversion", ...).
    std::string step;

    void open_channel(std::string_view name, std::int16_t channel, std::int16_t record_length,
                      std::int16_t open_mode, CallSite site = {}) override {
        enter(open_mode == textfile::mode::input    ? "open input"
              : open_mode == textfile::mode::output ? "open output"
                                                    : "open random");
        inner_.open_channel(name, channel, record_length, open_mode, site);
    }
    void open_work_file(std::string_view name, std::int16_t channel,
                        std::int16_t permissions_channel, CallSite site = {}) override {
        enter("open work file");
        inner_.open_work_file(name, channel, permissions_channel, site);
    }
    std::int16_t end_of_file(std::int16_t channel, CallSite site = {}) override {
        enter("copy");
        return inner_.end_of_file(channel, site);
    }
    std::string read_line(std::int16_t channel, CallSite site = {}) override {
        enter("copy");
        return inner_.read_line(channel, site);
    }
    void write_line(std::int16_t channel, std::string_view text, CallSite site = {}) override {
        enter("copy");
        inner_.write_line(channel, text, site);
    }
    void lend_plain_runs(std::int16_t from, std::int16_t to,
                         const std::function<void(textfile::PlainRunLoan&)>& borrow,
                         CallSite site = {}) override {
        enter("copy");
        inner_.lend_plain_runs(from, to, borrow, site);
    }
    void close_channels(std::initializer_list<std::int16_t> channels, CallSite site = {}) override {
        enter("close");
        inner_.close_channels(channels, site);
    }
    void close_all_channels(CallSite site = {}) override {
        enter("close all");
        inner_.close_all_channels(site);
    }
    std::int32_t file_length(std::int16_t channel, CallSite site = {}) override {
        enter("length");
        return inner_.file_length(channel, site);
    }
    std::int16_t lowest_free_channel() override { return inner_.lowest_free_channel(); }
    void delete_files(std::string_view name, CallSite site = {}) override {
        enter("delete");
        inner_.delete_files(name, site);
    }
    void rename_file(std::string_view old_name, std::string_view new_name,
                     CallSite site = {}) override {
        enter("rename");
        inner_.rename_file(old_name, new_name, site);
    }
    void replace_file(std::string_view old_name, std::string_view new_name,
                      CallSite site = {}) override {
        enter("replace");
        inner_.replace_file(old_name, new_name, site);
    }
    bool last_open_created() const override { return inner_.last_open_created(); }
    bool last_open_device() const override { return inner_.last_open_device(); }
    bool on_other_drive(std::string_view old_name, std::string_view new_name,
                        CallSite site = {}) override {
        enter("other drive");
        return inner_.on_other_drive(old_name, new_name, site);
    }
    bool same_file(std::string_view name, std::string_view other_name,
                   CallSite site = {}) override {
        enter("same file");
        return inner_.same_file(name, other_name, site);
    }

private:
    void enter(const char* operation) { host_.context = step + ": " + operation; }

    textfile::TextFiles& inner_;
    fakes::FailingDosFiles& host_;
};

}  // namespace zentu::dialogue_test
