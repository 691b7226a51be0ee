#pragma once
/// An in-memory twin of the text files for the dialogue's tests: files are byte strings under
/// their names as typed; lines end in CR LF; every call is recorded.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "errors/error_codes.hpp"
#include "errors/raise_error.hpp"
#include "textfile/text_files.hpp"

namespace zentu::fakes {

class MemoryTextFiles : public textfile::TextFiles {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> calls;  ///< "open NAME CH MODE", "delete NAME", "rename A B", ...
    std::vector<std::string> device_names{"NUL"};
    std::string other_drive_prefix = "D:";

    void open_channel(std::string_view name, std::int16_t channel, std::int16_t,
                      std::int16_t open_mode, CallSite site) override {
        calls.push_back("open " + std::string(name) + " " + std::to_string(channel) + " " +
                        std::to_string(open_mode));
        if (name.empty()) raise_error(error::bad_file_name_or_number, site);
        if (channels_.count(channel)) raise_error(error::file_already_open, site);
        const std::string key(name);
        last_device_ = is_device(key);
        last_created_ = false;
        if (!last_device_ && !files.count(key)) {
            if (open_mode == textfile::mode::input) raise_error(error::file_not_found, site);
            files[key] = "";
            last_created_ = true;
        }
        if (open_mode == textfile::mode::output && !last_device_) files[key].clear();
        channels_[channel] = Channel{key, open_mode, 0};
    }
    void open_work_file(std::string_view name, std::int16_t channel,
                        std::int16_t /*permissions_channel*/, CallSite site) override {
        const std::string key(name);
        for (const auto& [number, open] : channels_) {
            if (open.name == key) raise_error(error::file_already_open, site);
        }
        if (files.count(key)) raise_error(error::file_already_exists, site);
        open_channel(name, channel, -1, textfile::mode::output, site);
    }
    std::int16_t end_of_file(std::int16_t channel, CallSite site) override {
        auto& open = channel_of(channel, site);
        return open.position >= text_of(open).size() ? -1 : 0;
    }
    std::string read_line(std::int16_t channel, CallSite site) override {
        auto& open = channel_of(channel, site);
        const std::string& text = text_of(open);
        if (open.position >= text.size()) raise_error(error::input_past_end, site);
        const auto end = text.find("\r\n", open.position);
        const auto stop = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(open.position, stop - open.position);
        open.position = end == std::string::npos ? text.size() : end + 2;
        return line;
    }
    void write_line(std::int16_t channel, std::string_view text, CallSite site) override {
        auto& open = channel_of(channel, site);
        if (!is_device(open.name)) files[open.name].append(text).append("\r\n");
    }
    void close_channels(std::initializer_list<std::int16_t> numbers, CallSite) override {
        for (auto number : numbers) {
            calls.push_back("close " + std::to_string(number));
            channels_.erase(number);
        }
    }
    void close_all_channels(CallSite) override { channels_.clear(); }
    std::int32_t file_length(std::int16_t channel, CallSite site) override {
        auto& open = channel_of(channel, site);
        return static_cast<std::int32_t>(text_of(open).size());
    }
    std::int16_t lowest_free_channel() override {
        std::int16_t number = 1;
        while (channels_.count(number)) ++number;
        return number;
    }
    void delete_files(std::string_view name, CallSite site) override {
        calls.push_back("delete " + std::string(name));
        if (!files.erase(std::string(name))) raise_error(error::file_not_found, site);
    }
    void rename_file(std::string_view old_name, std::string_view new_name, CallSite site) override {
        calls.push_back("rename " + std::string(old_name) + " " + std::string(new_name));
        const std::string to(new_name);
        if (files.count(to) || is_device(to)) raise_error(error::file_already_exists, site);
        auto node = files.extract(std::string(old_name));
        if (node.empty()) raise_error(error::file_not_found, site);
        node.key() = to;
        files.insert(std::move(node));
    }
    void replace_file(std::string_view old_name, std::string_view new_name,
                      CallSite site) override {
        calls.push_back("replace " + std::string(old_name) + " " + std::string(new_name));
        const std::string to(new_name);
        if (!files.count(to)) raise_error(error::file_not_found, site);
        if (on_other_drive(old_name, new_name, site)) raise_error(error::rename_across_disks, site);
        auto node = files.extract(std::string(old_name));
        if (node.empty()) raise_error(error::file_not_found, site);
        files.erase(to);
        node.key() = to;
        files.insert(std::move(node));
    }
    bool last_open_created() const override { return last_created_; }
    bool last_open_device() const override { return last_device_; }
    bool on_other_drive(std::string_view, std::string_view new_name, CallSite) override {
        return new_name.substr(0, other_drive_prefix.size()) == other_drive_prefix;
    }
    bool same_file(std::string_view name, std::string_view other_name, CallSite) override {
        return name == other_name;
    }

private:
    struct Channel {
        std::string name;
        std::int16_t mode = 0;
        std::size_t position = 0;
    };
    Channel& channel_of(std::int16_t number, CallSite site) {
        auto it = channels_.find(number);
        if (it == channels_.end()) raise_error(error::bad_file_name_or_number, site);
        return it->second;
    }
    const std::string& text_of(const Channel& open) {
        static const std::string nothing;
        return is_device(open.name) ? nothing : files[open.name];
    }
    bool is_device(const std::string& name) const {
        for (const auto& device : device_names) {
            if (device == name) return true;
        }
        return false;
    }
    std::map<std::int16_t, Channel> channels_;
    bool last_created_ = false;
    bool last_device_ = false;
};

}  // namespace zentu::fakes
