/*
 * Each override hands its arguments, the call site included, to the inner text files and returns
 * what they return, so errors and results come through as the inner object gives them. The only
 * state is a reference to that object, which lets several decorators be stacked. Control passes
 * one way: what the inner object calls on itself does not come back through a decorator's
 * overrides.
 */
#pragma once
/// Text files that pass every call on to other text files, unchanged: the base of the tests'
/// decorators of the text files, each of which overrides only what it changes.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "textfile/text_files.hpp"

namespace zentu::fakes {

class ForwardingTextFiles : public textfile::TextFiles {
public:
    // Keeps a reference and takes no ownership: `inner` must outlive this object.
    explicit ForwardingTextFiles(textfile::TextFiles& inner) : inner_(inner) {}

    void open_channel(std::string_view name, std::int16_t channel, std::int16_t record_length,
                      std::int16_t open_mode, CallSite site = {}) override {
        inner_.open_channel(name, channel, record_length, open_mode, site);
    }
    void close_channels(std::initializer_list<std::int16_t> channels, CallSite site = {}) override {
        inner_.close_channels(channels, site);
    }
    void close_all_channels(CallSite site = {}) override { inner_.close_all_channels(site); }

    // An inner object that opens the work file through its own `open_channel`, as MemoryTextFiles
    // does, does not pass through an `open_channel` overridden here; a decorator that watches
    // opens must override both.
    void open_work_file(std::string_view name, std::int16_t channel,
                        std::int16_t permissions_channel, CallSite site = {}) override {
        inner_.open_work_file(name, channel, permissions_channel, site);
    }
    std::int16_t end_of_file(std::int16_t channel, CallSite site = {}) override {
        return inner_.end_of_file(channel, site);
    }
    std::string read_line(std::int16_t channel, CallSite site = {}) override {
        return inner_.read_line(channel, site);
    }
    void write_line(std::int16_t channel, std::string_view text, CallSite site = {}) override {
        inner_.write_line(channel, text, site);
    }
    // `borrow` gets the inner object's loan as it is. Lines written through the loan bypass an
    // overridden `write_line`, and lines taken from it bypass `read_line`.
    void lend_plain_runs(std::int16_t from, std::int16_t to,
                         const std::function<void(textfile::PlainRunLoan&)>& borrow,
                         CallSite site = {}) override {
        inner_.lend_plain_runs(from, to, borrow, site);
    }

    std::int32_t file_length(std::int16_t channel, CallSite site = {}) override {
        return inner_.file_length(channel, site);
    }
    std::int16_t lowest_free_channel() override { return inner_.lowest_free_channel(); }
    void delete_files(std::string_view name, CallSite site = {}) override {
        inner_.delete_files(name, site);
    }
    void rename_file(std::string_view old_name, std::string_view new_name,
                     CallSite site = {}) override {
        inner_.rename_file(old_name, new_name, site);
    }
    void replace_file(std::string_view old_name, std::string_view new_name,
                      CallSite site = {}) override {
        inner_.replace_file(old_name, new_name, site);
    }
    bool last_open_created() const override { return inner_.last_open_created(); }
    bool last_open_device() const override { return inner_.last_open_device(); }
    bool on_other_drive(std::string_view old_name, std::string_view new_name,
                        CallSite site = {}) override {
        return inner_.on_other_drive(old_name, new_name, site);
    }
    bool same_file(std::string_view name, std::string_view other_name,
                   CallSite site = {}) override {
        return inner_.same_file(name, other_name, site);
    }

private:
    // Private, so a derived class reaches the inner files by calling the ForwardingTextFiles
    // method it overrides.
    textfile::TextFiles& inner_;
};

}  // namespace zentu::fakes
